// WebKit settings for a resident program whose few pages are its own: no browser
// caches, caches given back early, and no engine features the pages never use.
// Benchmark builds (with the test channel) can turn single settings off to weigh them.
#include <cstdlib>

#include "shell/gtk/impl.hpp"

namespace shell::gtk {

namespace {

// The web and network processes give their caches back from this size on (about a
// third of it), and harder from half of it; nothing is ever killed.
constexpr guint pressure_limit_mib = 96;
constexpr double pressure_poll_seconds = 10.0;

WebKitMemoryPressureSettings* pressure_settings() {
  WebKitMemoryPressureSettings* s = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(s, pressure_limit_mib);
  webkit_memory_pressure_settings_set_poll_interval(s, pressure_poll_seconds);
  return s;
}

}  // namespace

bool LeanSettings::on(std::string_view name) const {
  for (std::string_view rest = skipped; !rest.empty();) {
    const auto comma = rest.find(',');
    if (rest.substr(0, comma) == name) return false;
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  return true;
}

LeanSettings lean_settings(const BackendOptions& options) {
  LeanSettings lean;
  if (start_test_channel && !options.test_control_env.empty())
    if (const char* skip = std::getenv((options.test_control_env + "_LEAN_SKIP").c_str())) lean.skipped = skip;
  return lean;
}

void lean_network_process(const LeanSettings& lean) {
  // Read when the network process starts, so before the first data manager.
  if (!lean.on("network-pressure")) return;
  WebKitMemoryPressureSettings* s = pressure_settings();
  webkit_website_data_manager_set_memory_pressure_settings(s);
  webkit_memory_pressure_settings_free(s);
}

WebKitWebContext* lean_web_context(const LeanSettings& lean, WebKitWebsiteDataManager* data) {
  WebKitMemoryPressureSettings* s = lean.on("web-pressure") ? pressure_settings() : nullptr;
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                  "memory-pressure-settings", s, nullptr));
  if (s) webkit_memory_pressure_settings_free(s);
  // Pages of our own, served from memory: no browser-sized memory or disk caches.
  if (lean.on("cache-model")) webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

void lean_view_settings(const LeanSettings& lean, WebKitSettings* settings) {
  if (lean.on("webgl")) webkit_settings_set_enable_webgl(settings, FALSE);
  // Web Audio stays on: the overlay plays its tones with it.
  if (lean.on("media")) {
    webkit_settings_set_enable_mediasource(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
  }
  // No history to go back to: the page cache would only keep left pages alive.
  if (lean.on("page-cache")) webkit_settings_set_enable_page_cache(settings, FALSE);
  // Two small pages, no animation worth a GL context in the web process. It also puts
  // the page on screen sooner: a composited view shows its first frame only once the
  // compositor has started, about a second after the first draw. Without compositing,
  // WebGL and media must stay off: with both on, WebKitGTK 2.50's web process crashes
  // at the first load.
  if (lean.on("compositing"))
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace shell::gtk
