#pragma once
// Before anything else starts: is the web-view runtime there, and the two dialogs
// for when the program cannot start.
#include <string_view>

namespace zelk {

// Whether the web-view runtime that shows the pages is installed.
bool web_view_runtime_present();
// Says that the runtime is missing and offers its download; returns when answered.
void show_web_view_runtime_missing_dialog();
// Says that the program could not start, with the error's text; returns when closed.
void show_startup_error_dialog(std::string_view error);
// An error box titled with the product name; true only when the user chose Yes.
bool show_message_box(std::string_view text, bool yes_no);

}  // namespace zelk
