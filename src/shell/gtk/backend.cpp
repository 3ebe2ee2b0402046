#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "shell/gtk/impl.hpp"

namespace shell::gtk {

namespace {
std::string not_found() { return "window not found"; }

gboolean run_queued(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  try {
    (*fn)();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "main-thread task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "main-thread task failed\n");
  }
  return G_SOURCE_REMOVE;
}

void drop_queued(gpointer data) { delete static_cast<std::function<void()>*>(data); }

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* rec = static_cast<WindowRec*>(data);
  if (!rec->handler) return FALSE;
  auto handler = rec->handler;  // the handler may replace itself
  return handler(WindowEvent::close_requested) ? TRUE : FALSE;
}
}  // namespace

std::expected<std::unique_ptr<Backend>, std::string> create_backend(const Options& options) {
  // Keep-above, window positions and the global hotkey need X11; on Wayland this is XWayland.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return std::unexpected(fmt::format("cannot open the X11 display {}", display && *display ? display : "(DISPLAY is not set)"));
  }
  return std::make_unique<GtkBackend>(options);
}

GtkBackend::GtkBackend(Options options) : options_(std::move(options)) {}

GtkBackend::~GtkBackend() {
  test_.reset();
  tray_.reset();
  for (auto& [label, rec] : windows_)
    if (rec->window) gtk_widget_destroy(GTK_WIDGET(rec->window));
  if (context_) g_object_unref(context_);
}

void GtkBackend::run_on_main(std::function<void()> fn) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_queued,
                             new std::function<void()>(std::move(fn)), drop_queued);
}

int GtkBackend::run(App& app) {
  app_ = &app;
  init_web_context();
  for (const auto& w : app.config().windows) {
    if (auto made = create_window(w); !made) {
      std::fprintf(stderr, "%s\n", made.error().c_str());
      return 101;
    }
  }
  if (auto setup = app.run_setup(); !setup) {
    std::fprintf(stderr, "%s\n", setup.error().c_str());
    return 101;
  }
  if (!options_.test_control_env.empty()) {
    const char* on = std::getenv(options_.test_control_env.c_str());
    if (on && std::string_view(on) == "1") test_ = start_test_control(*this);
  }
  gtk_main();
  return exit_code_;
}

void GtkBackend::exit(int code) {
  exit_code_ = code;
  gtk_main_quit();
}

WindowRec* GtkBackend::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

bool GtkBackend::has_window(std::string_view label) const { return find(label) != nullptr; }

std::expected<void, std::string> GtkBackend::create_window(const WindowSettings& s) {
  if (find(s.label)) return std::unexpected(fmt::format("a window labelled {} exists already", s.label));
  auto rec = std::make_unique<WindowRec>();
  rec->owner = this;
  rec->label = s.label;
  rec->settings = s;

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!win) return std::unexpected(std::string("cannot create a window"));
  rec->window = GTK_WINDOW(win);
  gtk_window_set_title(rec->window, s.title.c_str());
  if (s.transparent) {
    // Transparency needs an RGBA visual (and a compositor on the desktop).
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win))) gtk_widget_set_visual(win, rgba);
    gtk_widget_set_app_paintable(win, TRUE);
  }
  const int w = static_cast<int>(s.width), h = static_cast<int>(s.height);
  gtk_window_set_default_size(rec->window, w, h);
  gtk_window_set_resizable(rec->window, s.resizable);
  // A window that cannot be resized takes its size from the request alone.
  if (!s.resizable) gtk_widget_set_size_request(win, w, h);
  gtk_window_set_decorated(rec->window, s.decorations);
  gtk_window_set_keep_above(rec->window, s.always_on_top);
  gtk_window_set_skip_taskbar_hint(rec->window, s.skip_taskbar);
  gtk_window_set_skip_pager_hint(rec->window, s.skip_taskbar);
  gtk_window_set_focus_on_map(rec->window, s.focus);
  if (s.x && s.y) gtk_window_move(rec->window, static_cast<int>(*s.x), static_cast<int>(*s.y));
  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), rec.get());

  WebKitWebView* view = create_view(*rec);
  rec->view = view;
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));

  auto* raw = rec.get();
  windows_.emplace(s.label, std::move(rec));
  load_page(*raw, app_->config().origin + "/" + s.page);
  if (s.visible) {
    // Mapped on the next turn of the loop, so what the creator sets right after creation
    // (the input shape above all) is in place before the window manager takes the window.
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, [](gpointer w) {
      gtk_widget_show(GTK_WIDGET(w));
      return G_SOURCE_REMOVE;
    }, g_object_ref(win), g_object_unref);
  }
  return {};
}

std::expected<void, std::string> GtkBackend::set_ignore_cursor_events(std::string_view label, bool ignore) {
  auto* rec = find(label);
  if (!rec) return std::unexpected(not_found());
  // An empty input shape lets every click through to what lies beneath; none restores input.
  cairo_region_t* empty = ignore ? cairo_region_create() : nullptr;
  gtk_widget_input_shape_combine_region(GTK_WIDGET(rec->window), empty);
  if (empty) cairo_region_destroy(empty);
  return {};
}

std::expected<void, std::string> GtkBackend::show_window(std::string_view label) {
  auto* rec = find(label);
  if (!rec) return std::unexpected(not_found());
  gtk_widget_show(GTK_WIDGET(rec->window));
  return {};
}

std::expected<void, std::string> GtkBackend::hide_window(std::string_view label) {
  auto* rec = find(label);
  if (!rec) return std::unexpected(not_found());
  gtk_widget_hide(GTK_WIDGET(rec->window));
  return {};
}

std::expected<void, std::string> GtkBackend::unminimize_window(std::string_view label) {
  auto* rec = find(label);
  if (!rec) return std::unexpected(not_found());
  gtk_window_deiconify(rec->window);
  return {};
}

std::expected<void, std::string> GtkBackend::focus_window(std::string_view label) {
  auto* rec = find(label);
  if (!rec) return std::unexpected(not_found());
  gtk_window_present(rec->window);
  return {};
}

std::expected<void, std::string> GtkBackend::set_window_size(std::string_view label, double width, double height) {
  auto* rec = find(label);
  if (!rec) return std::unexpected(not_found());
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (!gtk_window_get_resizable(rec->window)) gtk_widget_set_size_request(GTK_WIDGET(rec->window), w, h);
  gtk_window_resize(rec->window, w, h);
  return {};
}

std::expected<void, std::string> GtkBackend::set_window_position(std::string_view label, double x, double y) {
  auto* rec = find(label);
  if (!rec) return std::unexpected(not_found());
  gtk_window_move(rec->window, static_cast<int>(x), static_cast<int>(y));
  return {};
}

void GtkBackend::on_window_event(std::string_view label, WindowEventHandler handler) {
  if (auto* rec = find(label)) rec->handler = std::move(handler);
}

std::optional<MonitorInfo> GtkBackend::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  if (!m) m = gdk_display_get_monitor_at_point(display, 0, 0);
  if (!m) return std::nullopt;
  GdkRectangle g;
  gdk_monitor_get_geometry(m, &g);
  const int scale = gdk_monitor_get_scale_factor(m);
  // GDK gives the geometry in logical pixels.
  return MonitorInfo{static_cast<double>(g.width) * scale, static_cast<double>(g.height) * scale,
                     static_cast<double>(scale)};
}

std::expected<void, std::string> GtkBackend::create_tray(TraySettings settings) {
  if (tray_) return std::unexpected(std::string("the tray icon exists already"));
  auto tray = make_tray(*this, std::move(settings));
  if (!tray) return std::unexpected(tray.error());
  tray_ = std::move(*tray);
  return {};
}

std::expected<void, std::string> GtkBackend::open_url(std::string_view url) {
  // The default handler for the address (xdg-open's choice); no command line is built from it.
  std::string u(url);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(u.c_str(), nullptr, &error)) {
    std::string text = fmt::format("cannot open {}: {}", u, error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return std::unexpected(text);
  }
  return {};
}

}  // namespace shell::gtk
