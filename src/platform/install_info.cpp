#include "platform/install_info.hpp"

#include "os/window_search.hpp"

namespace zelk {

std::atomic<bool> instance_mutex_existed{false};

AppInfo app_info(const shell::App& app) { return {"direct", app.info().version}; }

bool detect_other_instance(bool mutex_existed) {
  return mutex_existed || os::other_process_window_exists(overlay_window_title);
}

InstallInfo install_info(bool mutex_existed) { return {detect_other_instance(mutex_existed), false}; }

}  // namespace zelk
