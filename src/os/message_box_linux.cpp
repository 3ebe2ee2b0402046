/*
 * Shows a GTK error dialog and blocks in its own event loop until it is answered. show_message_box
 * first looks at the hooks under their lock: a seam answers in place of the dialog, while an
 * observer is connected to the dialog's \"map\" signal and hears of it through on_map. GTK is
 * initialised on the way, so a caller need not have done so.
 */
#include "os/message_box.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <mutex>

namespace os {

namespace {
// Guards both hooks below, which may be set on one thread while another shows a box.
std::mutex hooks_lock;
std::function<bool(const MessageBoxInfo&)> seam;
std::function<void(const MessageBoxInfo&)> observer;

// Carries the observer through the signal's untyped data pointer.
struct Shown {
  std::function<void(const MessageBoxInfo&)> tell;
};

// The texts as the dialog holds them: its title and the labels of its message area.
void on_map(GtkWidget* widget, gpointer data) {
  auto* shown = static_cast<Shown*>(data);
  MessageBoxInfo box;
  box.title = gtk_window_get_title(GTK_WINDOW(widget)) ? gtk_window_get_title(GTK_WINDOW(widget)) : "";
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget))));
  for (GList* c = children; c; c = c->next) {
    // Labels that are hidden, such as an unused secondary text, are not what the user sees and are
    // left out.
    if (!GTK_IS_LABEL(c->data) || !gtk_widget_get_visible(GTK_WIDGET(c->data))) continue;
    if (!box.text.empty()) box.text += "\n\n";
    box.text += gtk_label_get_text(GTK_LABEL(c->data));
  }
  g_list_free(children);
  GtkDialog* dialog = GTK_DIALOG(widget);
  // The buttons are looked up by response, so the style is worked out from the dialog's real
  // buttons rather than from what was asked for.
  box.yes_no = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_YES) &&
               gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_NO);
  bool ok = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK);
  box.style = box.yes_no ? GTK_BUTTONS_YES_NO : ok ? GTK_BUTTONS_OK : GTK_BUTTONS_NONE;
  shown->tell(box);
}
}  // namespace

void set_message_box_seam(std::function<bool(const MessageBoxInfo&)> fn) {
  std::lock_guard lock(hooks_lock);
  seam = std::move(fn);
}

void set_message_box_observer(std::function<void(const MessageBoxInfo&)> fn) {
  std::lock_guard lock(hooks_lock);
  observer = std::move(fn);
}

bool show_message_box(std::string_view title, std::string_view text, bool yes_no) {
  GtkButtonsType buttons = yes_no ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK;
  MessageBoxInfo box{std::string(title), std::string(text), yes_no, static_cast<unsigned>(buttons)};
  Shown shown;
  {
    std::lock_guard lock(hooks_lock);
    if (seam) {
      auto replace = seam;
      return replace(box);
    }
    // A copy, so this box keeps its observer even if another is set while it is open.
    shown.tell = observer;
  }
  // Before the window system is up: X11, as the program's windows use.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    // No display: standard error is all there is, and the answer is No.
    std::fprintf(stderr, "%s\n", box.text.c_str());
    return false;
  }
  // The text goes through \"%s\" because the argument is a printf format: a percent sign in the
  // message must not be read as a conversion.
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, buttons, "%s", box.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), box.title.c_str());
  // The pointer to the local `shown` stays valid, since the dialog is run and destroyed before
  // this function returns.
  if (shown.tell) g_signal_connect(dialog, "map", G_CALLBACK(on_map), &shown);
  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  // The pending events are handled afterwards so that the box can leave the screen even when the
  // caller runs no event loop.
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
  // Closing the window gives another response than Yes and so counts as No.
  return response == GTK_RESPONSE_YES;
}

}  // namespace os
