/*
 * Widens getpid's result to the 64-bit type the callers share.
 */
#include "os/process_id.hpp"

#include <unistd.h>

namespace os {

std::uint64_t process_id() { return static_cast<std::uint64_t>(::getpid()); }

}  // namespace os
