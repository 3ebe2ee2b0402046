#pragma once
// The system's own settings pages, named by their "ms-settings:" addresses.
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace os {

// Opens an address with the user's default handler: the shell's URL opener.
using AddressOpener = std::function<std::expected<void, std::string>(std::string_view)>;

// Opens the settings page without waiting for it. Windows hands the address itself to
// `opener`. Linux starts the desktop's own panel where there is one (GNOME's
// applications panel for "ms-settings:startupapps" and "ms-settings:appsfeatures", its
// privacy panel for "ms-settings:privacy-microphone"); without it the start-up programs
// open as the autostart folder, and any other address goes to `opener` as it is.
// An error is the opener's text.
std::expected<void, std::string> open_settings_page(std::string_view address, const AddressOpener& opener);

}  // namespace os
