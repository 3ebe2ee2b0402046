// The tray icon as a StatusNotifierItem of its own on the session bus, with its menu
// exported through dbusmenu. An item of our own (rather than a ready-made indicator)
// answers Activate, so hosts report a left click to us instead of opening the menu,
// and it carries a tooltip.
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <cstdio>

#include <fmt/format.h>

#include "shell/gtk/impl.hpp"

namespace shell::gtk {

namespace {

// A host is given only a bus name when the item registers, and by convention looks for the item at
// this path under that name, so make_tray has to export the object exactly here.
constexpr const char* item_path = "/StatusNotifierItem";
// Used twice, and both uses must agree: build_menu serves the menu at this path, and the Menu
// property tells the host to look for it here.
constexpr const char* menu_path = "/MenuBar";
constexpr const char* item_iface = "org.kde.StatusNotifierItem";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls and property reads against this description before get_property or
// call_method runs. A property added here needs a branch in get_property that returns the very
// type declared, and a name missing here never reaches that function.
constexpr const char* introspection =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='WindowId' type='i' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='OverlayIconName' type='s' access='read'/>"
    "<property name='OverlayIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='AttentionIconName' type='s' access='read'/>"
    "<property name='AttentionIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='AttentionMovieName' type='s' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<property name='Menu' type='o' access='read'/>"
    "<method name='ContextMenu'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='Activate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='Scroll'><arg name='delta' type='i' direction='in'/><arg name='orientation' type='s' direction='in'/></method>"
    "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewAttentionIcon'/>"
    "<signal name='NewOverlayIcon'/><signal name='NewToolTip'/>"
    "<signal name='NewStatus'><arg name='status' type='s'/></signal>"
    "</interface></node>";

// The element type is spelled out because an empty array has no child from which GVariant could
// infer it.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// One pixmap: ARGB32 in network byte order, as the protocol has it.
GVariant* pixmaps(const Icon& icon) {
  std::vector<std::uint8_t> argb(icon.rgba.size());
  // Moves alpha from the end of each pixel to its front. The RGBA bytes 10, 20, 30, 255 become
  // 255, 10, 20, 30. Writing single bytes gives network order on every machine, with no swap for
  // the host's own byte order.
  for (size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
    argb[i] = icon.rgba[i + 3];
    argb[i + 1] = icon.rgba[i];
    argb[i + 2] = icon.rgba[i + 1];
    argb[i + 3] = icon.rgba[i + 2];
  }
  // The array takes a copy of the bytes, so the local vector may go at the end of the function.
  // The new variant is floating, and "@ay" below hands it to the tuple, which then owns it.
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  GVariant* one = g_variant_new("(ii@ay)", icon.width, icon.height, bytes);
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &one, 1);
}

// Answers each read from the tray's current fields, with nothing cached. The variants are returned
// floating and GDBus takes them over, so nothing is released here.
GVariant* get_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError** error,
                       gpointer data) {
  auto* tray = static_cast<Tray*>(data);
  const std::string n = name;
  if (n == "Category") return g_variant_new_string("ApplicationStatus");
  if (n == "Id") return g_variant_new_string(tray->id.c_str());
  if (n == "Title") return g_variant_new_string(tray->title.c_str());
  if (n == "Status") return g_variant_new_string("Active");
  if (n == "WindowId") return g_variant_new_int32(0);
  // The icon is dereferenced without a test because make_tray refuses settings that have none or
  // whose pixel count does not fit its size.
  if (n == "IconPixmap") return pixmaps(*tray->settings.icon);
  if (n == "IconName" || n == "OverlayIconName" || n == "AttentionIconName" || n == "AttentionMovieName")
    return g_variant_new_string("");
  if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return no_pixmaps();
  if (n == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), tray->settings.tooltip.c_str(), "");
  // A host opens the menu itself on a left click when the item says it is only a menu.
  if (n == "ItemIsMenu") return g_variant_new_boolean(tray->settings.menu_on_left_click);
  if (n == "Menu") return g_variant_new_object_path(menu_path);
  // GDBus requires an error to be set whenever a getter returns null, so the two lines belong
  // together.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

// Every method ends in the same empty reply, which fits the description, where none has an output
// argument. The click handler runs before that reply, so a slow handler keeps the host waiting.
void call_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                 GDBusMethodInvocation* invocation, gpointer data) {
  auto* tray = static_cast<Tray*>(data);
  // The host reports a finished primary click; the menu itself is the host's to show,
  // so ContextMenu, SecondaryActivate and Scroll have nothing to do.
  if (std::string_view(method) == "Activate" && tray->settings.on_click)
    tray->settings.on_click(TrayClick{TrayClick::Button::left, true});
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Gets no tray pointer, so a reply that arrives after the tray is destroyed does no harm here. A
// null reply comes with the error set, which is why the message is read without a test.
void registered(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    return;
  }
  std::fprintf(stderr, "the tray host refused the tray icon: %s\n", error->message);
  g_error_free(error);
}

// Called for a watcher present at start and for every one that appears later.
void watcher_appeared(GDBusConnection* bus, const char*, const char* owner, gpointer data) {
  auto* tray = static_cast<Tray*>(data);
  // The call goes to the unique name of the watcher that has just appeared, not to the well-known
  // name, so a restarted watcher gets its own registration. The argument is the tray's bus name,
  // under which the host then reads the item.
  g_dbus_connection_call(bus, owner, "/StatusNotifierWatcher", watcher_name, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", tray->bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, registered, nullptr);
}

// Watching starts only once the bus name is owned, since a watcher told of the name earlier could
// not reach the item by it. The name can be acquired again after a loss; the test keeps the first
// watch rather than overwriting its id, which the destructor needs.
void name_acquired(GDBusConnection* bus, const char*, gpointer data) {
  auto* tray = static_cast<Tray*>(data);
  if (tray->watch_id) return;
  tray->watch_id = g_bus_watch_name_on_connection(bus, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                  watcher_appeared, nullptr, tray, nullptr);
}

// Also called when the name could not be had in the first place. Then name_acquired does not run,
// no watcher is told of the item, and the program goes on without a registered icon.
void name_lost(GDBusConnection*, const char* name, gpointer) {
  std::fprintf(stderr, "the tray icon cannot own the bus name %s\n", name);
}

// One per menu entry, owned by its signal connection. The tray pointer is borrowed, the id is a
// copy.
struct ItemData {
  Tray* tray;
  std::string id;
};

void on_item(DbusmenuMenuitem*, guint, gpointer data) {
  auto* item = static_cast<ItemData*>(data);
  if (item->tray->settings.on_menu) item->tray->settings.on_menu(item->id);
}

// Builds the menu once from the settings; later changes to settings.menu do not reach it. The
// entries hold pointers to the tray, so it must stay at its address.
void build_menu(Tray& tray) {
  DbusmenuServer* server = dbusmenu_server_new(menu_path);
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  for (const auto& item : tray.settings.menu) {
    DbusmenuMenuitem* mi = dbusmenu_menuitem_new();
    dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
    // The closure's destroy function deletes the ItemData when the connection ends, at the latest
    // with the menu item.
    g_signal_connect_data(mi, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item),
                          new ItemData{&tray, item.id},
                          [](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); }, GConnectFlags(0));
    dbusmenu_menuitem_child_append(root, mi);
    // The root holds its own reference to the child by now, so this drops only the one from
    // creation.
    g_object_unref(mi);
  }
  dbusmenu_server_set_root(server, root);
  g_object_unref(root);
  tray.menu_server = G_OBJECT(server);
}

}  // namespace

// Stops the watch and the name ownership first, as their callbacks carry this tray's address, then
// withdraws the object. The bus reference goes last because the earlier steps still use the
// connection. The tests matter for a tray that make_tray gave up on halfway.
Tray::~Tray() {
  if (watch_id) g_bus_unwatch_name(watch_id);
  if (owner_id) g_bus_unown_name(owner_id);
  if (bus && object_id) g_dbus_connection_unregister_object(bus, object_id);
  if (menu_server) g_object_unref(menu_server);
  if (bus) g_object_unref(bus);
}

std::expected<std::unique_ptr<Tray>, std::string> make_tray(GtkBackend& backend, TraySettings settings) {
  // Widening the width first makes the whole product a size_t, so large sizes do not overflow int.
  // A 22 by 22 icon must bring 22 * 22 * 4 = 1936 bytes.
  if (!settings.icon || settings.icon->width <= 0 || settings.icon->height <= 0 ||
      settings.icon->rgba.size() != static_cast<size_t>(settings.icon->width) * settings.icon->height * 4)
    return std::unexpected(std::string("the tray needs an icon"));

  auto tray = std::make_unique<Tray>();
  tray->settings = std::move(settings);
  tray->id = backend.app().info().identifier;
  tray->title = backend.app().info().name;
  // The process id keeps the names of two running programs apart: process 4242 asks for
  // org.kde.StatusNotifierItem-4242-1.
  tray->bus_name = fmt::format("org.kde.StatusNotifierItem-{}-1", ::getpid());

  GError* error = nullptr;
  tray->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!tray->bus) {
    std::string text = fmt::format("cannot reach the session bus for the tray icon: {}", error->message);
    g_error_free(error);
    return std::unexpected(text);
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(introspection, nullptr);
  // There is no setter because all the properties are declared read-only.
  static const GDBusInterfaceVTable vtable = {call_method, get_property, nullptr, {}};
  tray->object_id = g_dbus_connection_register_object(
      tray->bus, item_path, g_dbus_node_info_lookup_interface(info, item_iface), &vtable, tray.get(), nullptr, &error);
  // The registration holds its own reference to the interface description, so the parsed node is
  // not needed any more.
  g_dbus_node_info_unref(info);
  if (!tray->object_id) {
    std::string text = fmt::format("cannot create the tray icon: {}", error->message);
    g_error_free(error);
    return std::unexpected(text);
  }
  build_menu(*tray);
  // Comes after the object and the menu are exported, so a host that hears of the name can read
  // both at once. Returning the unique_ptr moves only the pointer, so the address given to the
  // callbacks stays valid.
  tray->owner_id = g_bus_own_name_on_connection(tray->bus, tray->bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                                name_acquired, name_lost, tray.get(), nullptr);
  return tray;
}

}  // namespace shell::gtk
