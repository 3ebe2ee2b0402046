// The tray icon through AppIndicator (StatusNotifierItem, or an XEmbed icon where no
// tray host speaks it).
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>

#include "shell/gtk/impl.hpp"

namespace shell::gtk {

namespace {
namespace fs = std::filesystem;

struct ItemData {
  Tray* tray;
  std::string id;
};

void on_item(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<ItemData*>(data);
  if (item->tray->settings.on_menu) item->tray->settings.on_menu(item->id);
}

// AppIndicator takes its image from a file: the icon as a PNG under the runtime folder.
std::expected<fs::path, std::string> write_icon(const Icon& icon, const std::string& identifier) {
  fs::path dir = fs::path(g_get_user_runtime_dir()) / identifier;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(fmt::format("cannot create {}: {}", dir.string(), ec.message()));
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                               icon.height, icon.width * 4, nullptr, nullptr);
  // Written aside and renamed, so another copy never reads half a file.
  fs::path tmp = dir / fmt::format("tray-icon.png.{}", ::getpid());
  GError* error = nullptr;
  bool saved = gdk_pixbuf_save(pixbuf, tmp.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string text = fmt::format("cannot write the tray icon: {}", error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return std::unexpected(text);
  }
  fs::rename(tmp, dir / "tray-icon.png", ec);
  if (ec) return std::unexpected(fmt::format("cannot write the tray icon: {}", ec.message()));
  return dir;
}
}  // namespace

std::expected<std::unique_ptr<Tray>, std::string> make_tray(GtkBackend& backend, TraySettings settings) {
  if (!settings.icon || settings.icon->rgba.size() != static_cast<size_t>(settings.icon->width) * settings.icon->height * 4 ||
      settings.icon->rgba.empty())
    return std::unexpected(std::string("the tray needs an icon"));
  auto dir = write_icon(*settings.icon, backend.app().info().identifier);
  if (!dir) return std::unexpected(dir.error());

  auto tray = std::make_unique<Tray>();
  tray->settings = std::move(settings);
  tray->menu = gtk_menu_new();
  for (const auto& item : tray->settings.menu) {
    GtkWidget* w = gtk_menu_item_new_with_label(item.text.c_str());
    g_signal_connect_data(w, "activate", G_CALLBACK(on_item), new ItemData{tray.get(), item.id},
                          [](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); }, GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu), w);
  }
  gtk_widget_show_all(tray->menu);

  AppIndicator* indicator = app_indicator_new_with_path(backend.app().info().identifier.c_str(), "tray-icon",
                                                        APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dir->c_str());
  if (!indicator) return std::unexpected(std::string("cannot create the tray icon"));
  // AppIndicator has no tooltip of its own; hosts show the title in its place.
  app_indicator_set_title(indicator, tray->settings.tooltip.c_str());
  app_indicator_set_menu(indicator, GTK_MENU(tray->menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  tray->indicator = G_OBJECT(indicator);
  return tray;
}

}  // namespace shell::gtk
