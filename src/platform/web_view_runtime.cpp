/*
 * Looks for the web-view runtime's version in two machine-wide registry places and one per user,
 * and stops at the first usable one.
 */
#include "platform/web_view_runtime.hpp"

#include <string_view>

#include "os/registry.hpp"

namespace zelk {

namespace {
struct Location {
  os::RegistryRoot root;
  std::string_view subkey;
};
constexpr Location locations[] = {
    {os::RegistryRoot::local_machine,
     "SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {os::RegistryRoot::local_machine,
     "SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {os::RegistryRoot::current_user,
     "Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
};
}  // namespace

bool runtime_version_registered() {
  for (const auto& l : locations) {
    auto version = os::read_registry_string(l.root, l.subkey, "pv");
    if (version && !version->empty() && *version != "0.0.0.0") return true;
  }
  return false;
}

}  // namespace zelk
