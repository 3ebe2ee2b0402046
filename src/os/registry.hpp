#pragma once
// String values of the system registry. Linux has no registry: every read gives nothing.
#include <optional>
#include <string>
#include <string_view>

namespace os {

enum class RegistryRoot { local_machine, current_user };

// A REG_SZ value as text, or nothing when the key or value is missing, the value is of
// another type or longer than 511 UTF-16 units, or it cannot be read.
std::optional<std::string> read_registry_string(RegistryRoot root, std::string_view subkey,
                                                std::string_view value);

}  // namespace os
