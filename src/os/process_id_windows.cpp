/*
 * Widens the system's 32-bit process id without loss.
 */
#include "os/process_id.hpp"

#include <windows.h>

namespace os {

std::uint64_t process_id() { return GetCurrentProcessId(); }

}  // namespace os
