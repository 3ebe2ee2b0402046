// The visible region of a transparent window. A screen without a compositor shows the
// clear parts of such a window black, over whatever lies beneath, so there the window
// is cut to the rectangles that hold content; with a compositor it is drawn whole. The
// screen's compositing is followed as a compositor starts or stops.
//
// The cut is the X window's bounding shape, set directly: GDK's own shape also clips
// what GDK draws in the window, and the web view's later repaints then stay unseen.
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include <algorithm>

#include "shell/gtk/impl.hpp"

namespace shell::gtk {

namespace {
void on_composited_changed(GdkScreen*, gpointer data) {
  auto* backend = static_cast<GtkBackend*>(data);
  for (const auto& [label, rec] : backend->windows()) apply_visible_region(*rec);
}

bool has_shape_extension(Display* display) {
  int event_base = 0, error_base = 0;
  return XShapeQueryExtension(display, &event_base, &error_base);
}
}  // namespace

void apply_visible_region(WindowRec& rec) {
  if (!rec.visible_region || !rec.window) return;
  GtkWidget* widget = GTK_WIDGET(rec.window);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return;  // cut when it is realized
  Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
  if (!has_shape_extension(display)) return;
  const ::Window xid = GDK_WINDOW_XID(gdk_window);
  if (gdk_screen_is_composited(gtk_widget_get_screen(widget))) {
    XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
    return;
  }
  // Logical pixels to the window's device pixels, kept inside the window.
  const int scale = gdk_window_get_scale_factor(gdk_window);
  const int width = gdk_window_get_width(gdk_window) * scale;
  const int height = gdk_window_get_height(gdk_window) * scale;
  std::vector<XRectangle> boxes;
  for (const Rect& r : *rec.visible_region) {
    const long left = std::clamp<long>(long{r.x} * scale, 0, width);
    const long top = std::clamp<long>(long{r.y} * scale, 0, height);
    const long right = std::clamp<long>((long{r.x} + r.width) * scale, 0, width);
    const long bottom = std::clamp<long>((long{r.y} + r.height) * scale, 0, height);
    if (right > left && bottom > top) {
      boxes.push_back({static_cast<short>(left), static_cast<short>(top), static_cast<unsigned short>(right - left),
                       static_cast<unsigned short>(bottom - top)});
    }
  }
  XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, boxes.data(), static_cast<int>(boxes.size()), ShapeSet,
                          Unsorted);
}

std::expected<void, std::string> WindowRec::set_visible_region(std::vector<Rect> rects) {
  if (!owner->check_main_thread("set_visible_region")) return std::unexpected(std::string("not on the main thread"));
  // An opaque window is drawn whole on every screen.
  if (!settings.transparent) return {};
  visible_region = std::move(rects);
  apply_visible_region(*this);
  return {};
}

gulong follow_compositing(GtkBackend& backend) {
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return 0;
  return g_signal_connect(screen, "composited-changed", G_CALLBACK(on_composited_changed), &backend);
}

}  // namespace shell::gtk
