#include "lib/app_config.hpp"

#include <stdexcept>

#include "zelk/identity.hpp"

namespace zelk {

shell::Config build_config(const EmbeddedData& data) {
  shell::Config c;
  c.info = {std::string(app_identity.product_name), std::string(app_identity.version_text),
            std::string(app_identity.identifier)};
  auto windows = shell::parse_windows(data.windows_json);
  if (!windows) throw std::runtime_error(windows.error());
  c.windows = std::move(*windows);
  auto permissions = shell::Permissions::from_json(data.permissions_json);
  if (!permissions) throw std::runtime_error(permissions.error());
  c.permissions = std::move(*permissions);
  c.assets = shell::AssetTable(data.pages);
  if (data.icon_rgba.size() != static_cast<std::size_t>(data.icon_width) * data.icon_height * 4)
    throw std::runtime_error("the default window icon is damaged");
  c.default_icon = {data.icon_width, data.icon_height, {data.icon_rgba.begin(), data.icon_rgba.end()}};
  return c;
}

}  // namespace zelk
