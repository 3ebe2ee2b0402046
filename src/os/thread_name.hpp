#pragma once
#include <string>
#include <string_view>

namespace os {

// Names the calling thread for debuggers and process listings (15 bytes kept on Linux).
void set_current_thread_name(std::string_view name);
std::string current_thread_name();

}  // namespace os
