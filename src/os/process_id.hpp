#pragma once
#include <cstdint>

namespace os {

// This process's id.
std::uint64_t process_id();

}  // namespace os
