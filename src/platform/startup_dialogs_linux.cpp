// On Linux the web view (WebKitGTK) is linked into the program, so it is always there.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "platform/startup_dialogs.hpp"

namespace zelk {

bool web_view_runtime_present() { return true; }

void show_web_view_runtime_missing_dialog() {}

void show_startup_error_dialog(std::string_view error) {
  std::string text = "VORN ZELK could not start.\n\nTechnical detail: " + std::string(error);
  std::fprintf(stderr, "%s\n", text.c_str());
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return;  // no display: standard error is all there is
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                             text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "VORN ZELK");
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace zelk
