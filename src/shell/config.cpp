/*
 * Finds embedded page files, maps their extensions to content types and turns JSON text into
 * window settings. The two lookups work on string views, copy no text and each have a fallback for
 * input they do not know. The window parser is strict instead: the first bad record ends it with
 * an error text, and no partial list is returned.
 */
#include "shell/config.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace shell {

const PageAsset* AssetTable::find(std::string_view path) const {
  auto exact = [&](std::string_view p) -> const PageAsset* {
    auto it = std::find_if(files_.begin(), files_.end(), [&](const PageAsset& a) { return a.path == p; });
    return it == files_.end() ? nullptr : &*it;
  };
  // The result points into the array behind files_, so it is valid only as long as that array.
  // After a fallback the asset's own path differs from the one asked for.
  if (auto* a = exact(path)) return a;
  return exact("/index.html");
}

std::string_view content_type(std::string_view path) {
  struct Type {
    std::string_view ext, type;
  };
  static constexpr Type types[] = {
      {".html", "text/html"},      {".js", "text/javascript"}, {".mjs", "text/javascript"},
      {".css", "text/css"},        {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},       {".ico", "image/x-icon"},   {".webp", "image/webp"},
      {".woff2", "font/woff2"},    {".woff", "font/woff"},     {".txt", "text/plain"},
      {".wav", "audio/wav"},       {".mp3", "audio/mpeg"},     {".wasm", "application/wasm"},
  };
  // The directories go first, so a dot in them cannot pass for an extension: "/v1.2/readme" leaves
  // "readme" and gets the default type, while "/js/app.min.js" gives ".js". The comparison is
  // case-sensitive, so ".PNG" gets the default too.
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    auto ext = name.substr(dot);
    for (const auto& t : types)
      if (t.ext == ext) return t.type;
  }
  return "application/octet-stream";
}

std::expected<std::vector<WindowSettings>, std::string> parse_windows(std::string_view json) {
  std::vector<WindowSettings> out;
  try {
    auto doc = nlohmann::json::parse(json);
    for (const auto& w : doc) {
      WindowSettings s;
      for (const auto& [key, v] : w.items()) {
        if (key == "label") s.label = v.get<std::string>();
        else if (key == "page") s.page = v.get<std::string>();
        else if (key == "title") s.title = v.get<std::string>();
        else if (key == "width") s.width = v.get<double>();
        else if (key == "height") s.height = v.get<double>();
        else if (key == "x") s.x = v.get<double>();
        else if (key == "y") s.y = v.get<double>();
        else if (key == "visible") s.visible = v.get<bool>();
        else if (key == "resizable") s.resizable = v.get<bool>();
        else if (key == "transparent") s.transparent = v.get<bool>();
        else if (key == "decorations") s.decorations = v.get<bool>();
        else if (key == "alwaysOnTop") s.always_on_top = v.get<bool>();
        else if (key == "focus") s.focus = v.get<bool>();
        else if (key == "skipTaskbar") s.skip_taskbar = v.get<bool>();
        else if (key == "shadow") s.shadow = v.get<bool>();
        else return std::unexpected(fmt::format("unknown window setting \"{}\"", key));
      }
      // Checked after the loop because the keys may come in any order. A missing label and an
      // empty one are treated alike.
      if (s.label.empty()) return std::unexpected(std::string("a window has no label"));
      out.push_back(std::move(s));
    }
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("cannot read the window list: {}", e.what()));
  }
  return out;
}

}  // namespace shell
