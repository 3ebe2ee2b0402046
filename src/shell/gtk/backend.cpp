/*
 * Runs the GTK main loop for the application and carries out its window, tray and link requests.
 * create_backend comes first, because it initialises GTK; run then sets up the web context, the
 * configured windows and the application before it enters the loop. Other threads hand work over
 * through run_on_main, while the window calls themselves are refused off the main thread. Window
 * records are shared between the windows_ map and the callers of find_window.
 */
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>
#include <glib-unix.h>

#include "shell/gtk/impl.hpp"

namespace shell::gtk {

namespace {

gboolean run_queued(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  // The caller is GLib's C code, which an exception must not unwind through, so a failure ends
  // here as a line on standard error.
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

gboolean on_watched_readable(gint, GIOCondition, gpointer data) {
  // Exceptions are swallowed and the watch goes on. The callback has to read what is waiting: the
  // descriptor is polled by level, so unread input calls it again on the next turn.
  try {
    (*static_cast<std::function<void()>*>(data))();
  } catch (...) {
  }
  return G_SOURCE_CONTINUE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* rec = static_cast<WindowRec*>(data);
  if (!rec->handler) return FALSE;
  auto handler = rec->handler;  // the handler may replace itself
  // TRUE tells GTK that the request is dealt with and the window stays; FALSE lets the default
  // handling destroy it.
  return handler(WindowEvent::close_requested) ? TRUE : FALSE;
}
}  // namespace

}  // namespace shell::gtk

namespace shell {

std::expected<std::unique_ptr<Backend>, std::string> create_backend(const BackendOptions& options) {
  // Keep-above, window positions and the global hotkey need X11; on Wayland this is XWayland.
  gdk_set_allowed_backends("x11");
  // The backend restriction has to be set before this call opens the display. Unlike gtk_init,
  // this returns FALSE on failure instead of ending the process, so the caller gets an error text.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return std::unexpected(fmt::format("cannot open the X11 display {}", display && *display ? display : "(DISPLAY is not set)"));
  }
  return std::make_unique<gtk::GtkBackend>(options);
}

}  // namespace shell

namespace shell::gtk {

bool GtkBackend::check_main_thread(const char* what) const {
  if (on_main_thread()) return true;
  g_critical("%s called off the main thread", what);
  return false;
}

GtkBackend::GtkBackend(BackendOptions options) : options_(std::move(options)) {}

GtkBackend::~GtkBackend() {
  // The test channel and the tray were made with a reference to this backend, so they go while the
  // rest of it is still whole.
  test_.reset();
  tray_.reset();
  if (composited_handler_ && gdk_screen_get_default())
    g_signal_handler_disconnect(gdk_screen_get_default(), composited_handler_);
  // The compositing handler is disconnected by now, so it cannot run on half-destroyed windows.
  // The map keeps the records alive during the loop, because the signal handlers hold raw pointers
  // to them.
  for (auto& [label, rec] : windows_)
    if (rec->window) gtk_widget_destroy(GTK_WIDGET(rec->window));
  if (context_) g_object_unref(context_);
}

void GtkBackend::run_on_main(std::function<void()> fn) {
  // On the thread that is running the loop, GLib calls the function at once, before this returns;
  // from another thread it is queued for the loop. In both cases drop_queued frees the heap copy
  // afterwards.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_queued,
                             new std::function<void()>(std::move(fn)), drop_queued);
}

std::function<void()> GtkBackend::watch_readable(int fd, std::function<void()> on_readable) {
  // Ahead of the redraws and the web views' own sources: the alert key's press waits on it.
  const guint id = g_unix_fd_add_full(G_PRIORITY_HIGH, fd, G_IO_IN, on_watched_readable,
                                      new std::function<void()>(std::move(on_readable)), drop_queued);
  // Call the returned function at most once, as GLib complains about a source id that is already
  // gone. It ends the watch and frees the callback but does not close fd.
  return [id] { g_source_remove(id); };
}

int GtkBackend::run(App& app) {
  // Set before any window is made, since create_window reads the page origin through it.
  app_ = &app;
  init_web_context();
  composited_handler_ = follow_compositing(*this);
  for (const auto& w : app.config().windows) {
    // A window or setup that fails ends the run with 101 before the loop has started.
    if (auto made = create_window(w); !made) {
      std::fprintf(stderr, "%s\n", made.error().c_str());
      return 101;
    }
  }
  if (auto setup = app.run_setup(); !setup) {
    std::fprintf(stderr, "%s\n", setup.error().c_str());
    return 101;
  }
  // The starter is null in builds without the tests. The channel starts only when the variable is
  // exactly "1", and after the windows and the setup are done.
  if (start_test_channel && !options_.test_control_env.empty()) {
    const char* on = std::getenv(options_.test_control_env.c_str());
    if (on && std::string_view(on) == "1") test_ = start_test_channel(*this);
  }
  gtk_main();
  return exit_code_;
}

void GtkBackend::exit(int code) {
  if (!on_main_thread()) {
    // The caller does not wait for the loop to end. Passing the call on also means exit_code_ is
    // written on the main thread only.
    run_on_main([this, code] { exit(code); });
    return;
  }
  exit_code_ = code;
  gtk_main_quit();
}

WindowRec* GtkBackend::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::shared_ptr<NativeWindow> GtkBackend::find_window(std::string_view label) const {
  if (!check_main_thread("find_window")) return nullptr;
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::expected<void, std::string> GtkBackend::create_window(const WindowSettings& s) {
  if (!check_main_thread("create_window")) return std::unexpected(std::string("not on the main thread"));
  // Labels are the keys of windows_. Without this check the emplace below would keep the old
  // record and drop the new one.
  if (find(s.label)) return std::unexpected(fmt::format("a window labelled {} exists already", s.label));
  auto rec = std::make_shared<WindowRec>();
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
  // Needs both coordinates; with one missing, placement is left to the window manager. The
  // optionals are tested, not their values, so 0 is a valid position.
  if (s.x && s.y) gtk_window_move(rec->window, static_cast<int>(*s.x), static_cast<int>(*s.y));
  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), rec.get());
  if (s.transparent) {
    // Nothing shows on a screen without a compositor until the page says where its content is.
    rec->visible_region.emplace();
    // The shape is applied after realize because the GDK window it is set on does not exist
    // earlier.
    g_signal_connect_after(win, "realize", G_CALLBACK(+[](GtkWidget*, gpointer r) {
      apply_visible_region(*static_cast<WindowRec*>(r));
    }), rec.get());
  }

  WebKitWebView* view = create_view(*rec);
  rec->view = view;
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));

  // Taken before the move, which leaves rec empty. The record is in the map before its page starts
  // to load, so a lookup by label already finds it.
  auto* raw = rec.get();
  windows_.emplace(s.label, std::move(rec));
  load_page(*raw, app_->config().origin + "/" + s.page);
  if (s.visible) {
    // Mapped on the next turn of the loop, so what the creator sets right after creation
    // (the input shape above all) is in place before the window manager takes the window.
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, [](gpointer data) {
      // The idle source holds its own reference to the window, so the pointer stays valid until
      // this has run or the source is dropped.
      gtk_widget_show(GTK_WIDGET(data));
      return G_SOURCE_REMOVE;
    }, g_object_ref(win), g_object_unref);
  }
  return {};
}

namespace {
std::string off_main() { return "not on the main thread"; }
}  // namespace

std::expected<void, std::string> WindowRec::set_ignore_cursor_events(bool ignore) {
  if (!owner->check_main_thread("set_ignore_cursor_events")) return std::unexpected(off_main());
  // An empty input shape lets every click through to what lies beneath; none restores input.
  cairo_region_t* empty = ignore ? cairo_region_create() : nullptr;
  gtk_widget_input_shape_combine_region(GTK_WIDGET(window), empty);
  // GTK keeps its own copy of the region, so this one is released here.
  if (empty) cairo_region_destroy(empty);
  return {};
}

std::expected<void, std::string> WindowRec::show() {
  if (!owner->check_main_thread("show")) return std::unexpected(off_main());
  gtk_widget_show(GTK_WIDGET(window));
  return {};
}

std::expected<void, std::string> WindowRec::hide() {
  if (!owner->check_main_thread("hide")) return std::unexpected(off_main());
  gtk_widget_hide(GTK_WIDGET(window));
  return {};
}

std::expected<void, std::string> WindowRec::unminimize() {
  if (!owner->check_main_thread("unminimize")) return std::unexpected(off_main());
  gtk_window_deiconify(window);
  return {};
}

std::expected<void, std::string> WindowRec::set_focus() {
  if (!owner->check_main_thread("set_focus")) return std::unexpected(off_main());
  // Does more than move the focus: it also shows a hidden window and restores a minimised one.
  gtk_window_present(window);
  return {};
}

std::expected<void, std::string> WindowRec::set_size(double width, double height) {
  if (!owner->check_main_thread("set_size")) return std::unexpected(off_main());
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // A fixed-size window follows its size request, so that has to change too. A resizable one gets
  // no request, because it would become the minimum size.
  if (!gtk_window_get_resizable(window)) gtk_widget_set_size_request(GTK_WIDGET(window), w, h);
  gtk_window_resize(window, w, h);
  return {};
}

std::expected<void, std::string> WindowRec::set_position(double x, double y) {
  if (!owner->check_main_thread("set_position")) return std::unexpected(off_main());
  gtk_window_move(window, static_cast<int>(x), static_cast<int>(y));
  return {};
}

void WindowRec::on_event(WindowEventHandler h) {
  // Replaces the previous handler; an empty one removes it, and on_delete then leaves the close to
  // GTK. Off the main thread the old handler stays.
  if (owner->check_main_thread("on_event")) handler = std::move(h);
}

std::optional<MonitorInfo> GtkBackend::primary_monitor() const {
  if (!check_main_thread("primary_monitor")) return std::nullopt;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  // X11 may have no primary monitor set, so the one at the desktop's origin stands in.
  if (!m) m = gdk_display_get_monitor_at_point(display, 0, 0);
  if (!m) return std::nullopt;
  GdkRectangle g;
  gdk_monitor_get_geometry(m, &g);
  // A monitor of 1920 by 1080 logical pixels at scale 2 is reported as 3840 by 2160 with scale 2.
  const int scale = gdk_monitor_get_scale_factor(m);
  // GDK gives the geometry in logical pixels.
  return MonitorInfo{static_cast<double>(g.width) * scale, static_cast<double>(g.height) * scale,
                     static_cast<double>(scale)};
}

std::expected<void, std::string> GtkBackend::create_tray(TraySettings settings) {
  if (!check_main_thread("create_tray")) return std::unexpected(off_main());
  if (tray_) return std::unexpected(std::string("the tray icon exists already"));
  auto tray = make_tray(*this, std::move(settings));
  if (!tray) return std::unexpected(tray.error());
  // Stored only on success, so a failed attempt does not block a later one.
  tray_ = std::move(*tray);
  return {};
}

std::expected<void, std::string> GtkBackend::open_url(std::string_view url) {
  if (!check_main_thread("open_url")) return std::unexpected(off_main());
  // The default handler for the address (xdg-open's choice); no command line is built from it.
  std::string u(url);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(u.c_str(), nullptr, &error)) {
    // The text is built before the error is freed, since the message belongs to it.
    std::string text = fmt::format("cannot open {}: {}", u, error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return std::unexpected(text);
  }
  return {};
}

}  // namespace shell::gtk
