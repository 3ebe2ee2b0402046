#pragma once
// The application configuration: identity, main window, permissions, page table and
// default icon, assembled from data the build embeds in the executable.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "shell/config.hpp"

namespace zelk {

struct EmbeddedData {
  std::span<const shell::PageAsset> pages;
  std::string_view windows_json;      // config/windows.json
  std::string_view permissions_json;  // config/permissions.json
  int icon_width;
  int icon_height;
  std::span<const std::uint8_t> icon_rgba;  // config/icons/32x32.png, decoded
};

// Generated at build time (cmake/pages.cmake).
const EmbeddedData& embedded_data();

// Throws on data that does not read: the build embedded something broken.
shell::Config build_config(const EmbeddedData& data);

}  // namespace zelk
