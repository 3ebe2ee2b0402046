#pragma once
// Which build this is, and whether another copy of the program runs.
#include <atomic>

#include "shell/record.hpp"
#include "shell/app.hpp"

namespace zelk {

// Whether another copy held the instance flag when this one started; written once at start-up.
extern std::atomic<bool> instance_mutex_existed;

inline constexpr const char* overlay_window_title = "VORN ZELK Overlay";

struct AppInfo {
  std::string variant;
  std::string version;
};
SHELL_RECORD(AppInfo, variant, version)

struct InstallInfo {
  bool other_instance_running = false;
  bool direct_install_present = false;
};
SHELL_RECORD(InstallInfo, other_instance_running, direct_install_present)

AppInfo app_info(const shell::App& app);
// True through the instance flag alone, else when another process has an overlay window.
bool detect_other_instance(bool mutex_existed);
InstallInfo install_info(bool mutex_existed);

}  // namespace zelk
