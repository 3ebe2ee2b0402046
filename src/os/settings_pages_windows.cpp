#include "os/settings_pages.hpp"

namespace os {

std::expected<void, std::string> open_settings_page(std::string_view address, const AddressOpener& opener) {
  return opener(address);
}

}  // namespace os
