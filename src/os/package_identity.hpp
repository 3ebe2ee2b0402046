#pragma once
// The package identity of this process (Windows app packages).
#include <optional>
#include <string>

namespace os {

// The package family name as the system gives it (UTF-16, not checked), or nothing when
// the process runs without a package identity. Linux has none.
std::optional<std::u16string> package_family_name();

}  // namespace os
