// The start-up dialogs, in the language of the user's interface, computed anew for each.
#include "platform/startup_dialogs.hpp"

#include "os/message_box.hpp"
#include "os/shell_open.hpp"
#include "os/ui_language.hpp"
#include "platform/dialog_texts.hpp"

namespace zelk {

namespace {
std::string_view language() { return dialog_language(os::user_interface_language()); }
}  // namespace

bool show_message_box(std::string_view text, bool yes_no) {
  return os::show_message_box(dialog_title, text, yes_no);
}

void show_web_view_runtime_missing_dialog() {
  if (show_message_box(runtime_missing_text(language()), true)) os::open_link(runtime_download_link);
}

void show_startup_error_dialog(std::string_view error) {
  (void)show_message_box(startup_error_text(language(), error), false);
}

}  // namespace zelk
