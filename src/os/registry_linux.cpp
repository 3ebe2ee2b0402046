/*
 * Gives an empty optional whatever the arguments, just as for a missing value.
 */
#include "os/registry.hpp"

namespace os {

std::optional<std::string> read_registry_string(RegistryRoot, std::string_view, std::string_view) {
  return std::nullopt;
}

}  // namespace os
