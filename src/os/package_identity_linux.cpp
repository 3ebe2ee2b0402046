/*
 * Answers each call with an empty optional, without asking the system.
 */
#include "os/package_identity.hpp"

namespace os {

std::optional<std::u16string> package_family_name() { return std::nullopt; }

}  // namespace os
