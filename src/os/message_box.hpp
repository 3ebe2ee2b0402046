#pragma once
// A modal error message box with OK, or with Yes and No: MessageBoxW on Windows, a GTK
// message dialog on Linux.
#include <functional>
#include <string>
#include <string_view>

namespace os {

struct MessageBoxInfo {
  std::string title;
  std::string text;
  bool yes_no = false;
  // The window system's own style: MB_ICONERROR with MB_YESNO or MB_OK on Windows;
  // on Linux the GtkButtonsType, with the message type GTK_MESSAGE_ERROR.
  unsigned style = 0;
};

// Shows the box with no owner window and waits for the answer: true only for Yes.
bool show_message_box(std::string_view title, std::string_view text, bool yes_no);

// Tests: a box is handed to `seam` instead of being shown, and its answer is the
// user's choice. An empty function shows boxes again.
void set_message_box_seam(std::function<bool(const MessageBoxInfo&)> seam);

// Tests: told of each box that is shown, with the texts read back from the box itself
// once the window system shows it; the box is still shown and answered by the user.
void set_message_box_observer(std::function<void(const MessageBoxInfo&)> observer);

}  // namespace os
