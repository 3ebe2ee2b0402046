// A stand-in copy of the program for the two-process tests (Windows): it takes the
// instance flag at start and answers line commands on standard input:
//   flag    whether another copy held the flag at start ("true"/"false")
//   window  creates a top-level window with the overlay's title ("ok")
//   detect  whether another copy runs, as install_info tells it
//   quit    ends the process
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "os/instance_lock.hpp"
#include "platform/install_info.hpp"
#include "os/windows_text.hpp"

int main() {
  auto lock = os::InstanceLock::acquire("VORN-ZELK-instance");
  bool existed = lock.existed();
  std::string line;
  while (std::getline(std::cin, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line == "flag") {
      std::printf("%s\n", existed ? "true" : "false");
    } else if (line == "window") {
      std::wstring title = os::win::widen(zelk::overlay_window_title);
      HWND w = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", title.c_str(), WS_POPUP, 0, 0, 380, 640, nullptr,
                               nullptr, nullptr, nullptr);
      std::printf("%s\n", w ? "ok" : "failed");
    } else if (line == "detect") {
      std::printf("%s\n", zelk::detect_other_instance(existed) ? "true" : "false");
    } else if (line == "quit") {
      break;
    } else {
      std::printf("unknown\n");
    }
    std::fflush(stdout);
  }
  return 0;
}
