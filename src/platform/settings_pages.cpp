/*
 * Lends the os layer an opener built on app.open_url, so the address is opened by the backend.
 */
#include "platform/settings_pages.hpp"

#include "os/settings_pages.hpp"

namespace zelk {

std::expected<void, std::string> open_settings_uri(shell::App& app, std::string_view address) {
  return os::open_settings_page(address, [&app](std::string_view url) { return app.open_url(url); });
}

}  // namespace zelk
