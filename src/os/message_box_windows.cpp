/*
 * Shows the box with MessageBoxW, which blocks until it is answered. Both hooks are copied under
 * the lock first; a seam then answers instead of the box, and without one the observer is told
 * before the call.
 */
#include "os/message_box.hpp"

#include <windows.h>

#include <mutex>

#include "os/windows_text.hpp"

namespace os {

namespace {
std::mutex hooks_lock;
std::function<bool(const MessageBoxInfo&)> seam;
std::function<void(const MessageBoxInfo&)> observer;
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
  UINT style = MB_ICONERROR | (yes_no ? MB_YESNO : MB_OK);
  MessageBoxInfo box{std::string(title), std::string(text), yes_no, style};
  std::function<bool(const MessageBoxInfo&)> replace;
  std::function<void(const MessageBoxInfo&)> tell;
  {
    // The lock covers only the copying, so a hook can set hooks itself without a deadlock and an
    // open box does not block the setters.
    std::lock_guard lock(hooks_lock);
    replace = seam;
    tell = observer;
  }
  if (replace) return replace(box);
  if (tell) tell(box);
  std::wstring wtext = win::widen(text);
  std::wstring wtitle = win::widen(title);
  // With only an OK button the answer is IDOK, hence false.
  return MessageBoxW(nullptr, wtext.c_str(), wtitle.c_str(), style) == IDYES;
}

}  // namespace os
