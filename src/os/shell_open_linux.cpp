#include "os/shell_open.hpp"

#include <gio/gio.h>

namespace os {

std::expected<void, std::string> open_address(std::string_view address) {
  // The default handler for the address (xdg-open's choice); no command line is built from it.
  std::string a(address);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(a.c_str(), nullptr, &error)) {
    std::string text = "cannot open " + a + ": " + (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return std::unexpected(text);
  }
  return {};
}

void open_link(std::string_view url) { (void)open_address(url); }

}  // namespace os
