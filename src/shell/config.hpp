#pragma once
// The fixed description an application is built from: identity, windows, page
// files, permissions of the shell's own commands, and the default window icon.
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl.hpp"
#include "shell/window.hpp"

namespace shell {

struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
};

// One embedded page file: its absolute path in the page origin and its Brotli bytes.
struct PageAsset {
  std::string_view path;
  std::string_view brotli;
};

class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::span<const PageAsset> files) : files_(files) {}
  // Exact path lookup; a path that is not there gives "/index.html" (nothing when that is missing too).
  const PageAsset* find(std::string_view path) const;
  std::span<const PageAsset> files() const { return files_; }

 private:
  std::span<const PageAsset> files_;
};

// The Content-Security-Policy every page file is served with: no frames and no plug-in
// objects, and scripts and style sheets only from the pages' own origin. A blob: script
// is one a script of the page made itself (markup cannot make one); the GUI tests load
// module sources that way.
inline constexpr std::string_view page_security_policy =
    "script-src 'self' blob:; style-src 'self'; object-src 'none'; frame-src 'none'; child-src 'none'; "
    "frame-ancestors 'none'";

// The content type a page file is served with, by its extension.
std::string_view content_type(std::string_view path);

struct Config {
  AppInfo info;
  std::vector<WindowSettings> windows;
  Permissions permissions;
  AssetTable assets;
  Icon default_icon;
  std::string origin = "app://localhost";  // the private origin the pages are served from
};

// The window list of a configuration, as JSON: an array of window records.
std::expected<std::vector<WindowSettings>, std::string> parse_windows(std::string_view json);

}  // namespace shell
