// A stand-in StatusNotifierWatcher for the session bus of a test. It accepts tray
// items and prints one line per registration ("item BUS-NAME OBJECT-PATH") and per
// vanished item ("gone BUS-NAME"), so a test can find the item and drive its menu.
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

// The GDBus library parses this text at start and lets through just the methods and properties it
// declares, so call and property meet no other names. It holds a single interface, which is what
// bus_up registers as interfaces[0].
static const char introspection[] =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

// The array owns its strings and frees each one on removal; the bus watches borrow the same
// pointers.
static GPtrArray *items;  // "BUS-NAME/OBJECT-PATH" texts

// Also runs when the watched name has no owner at the moment the watch starts, so registering an
// unowned bus name prints "item" and then "gone".
static void vanished(GDBusConnection *bus, const char *name, gpointer data) {
  (void)bus;
  char *entry = data;
  printf("gone %s\n", name);
  fflush(stdout);
  // Matches by pointer, not by text, so two registrations with equal text each drop their own
  // entry. The string is freed here and must not be used afterwards.
  g_ptr_array_remove(items, entry);
}

static void call(GDBusConnection *bus, const char *sender, const char *path, const char *iface,
                 const char *method, GVariant *params, GDBusMethodInvocation *inv, gpointer data) {
  (void)path, (void)iface, (void)data;
  if (strcmp(method, "RegisterStatusNotifierItem") == 0) {
    const char *service;
    // "&s" borrows the text from params without a copy, so whatever outlives this call has to be
    // duplicated, as entry is.
    g_variant_get(params, "(&s)", &service);
    // An item names either its object path (on the caller's bus name) or a bus name.
    const char *name = service[0] == '/' ? sender : service;
    // Caller ":1.7" sending "/Menu" gives ":1.7/Menu"; sending "org.example.Item" gives
    // "org.example.Item/StatusNotifierItem".
    const char *object = service[0] == '/' ? service : "/StatusNotifierItem";
    char *entry = g_strdup_printf("%s%s", name, object);
    g_ptr_array_add(items, entry);
    g_bus_watch_name_on_connection(bus, name, G_BUS_NAME_WATCHER_FLAGS_NONE, NULL, vanished,
                                   entry, NULL);
    g_dbus_connection_emit_signal(bus, NULL, "/StatusNotifierWatcher",
                                  "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", entry), NULL);
    printf("item %s %s\n", name, object);
    fflush(stdout);
  }
  // A host registration does nothing but reach this empty reply, without which the caller would
  // wait until its timeout.
  g_dbus_method_invocation_return_value(inv, NULL);
}

static GVariant *property(GDBusConnection *bus, const char *sender, const char *path,
                          const char *iface, const char *name, GError **error, gpointer data) {
  (void)bus, (void)sender, (void)path, (void)iface, (void)error, (void)data;
  if (strcmp(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (strcmp(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  // The one declared property left is the item list; with no items it is an empty array.
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
  for (guint i = 0; i < items->len; i++) g_variant_builder_add(&b, "s", items->pdata[i]);
  return g_variant_builder_end(&b);
}

static void acquired(GDBusConnection *bus, const char *name, gpointer data) {
  (void)name, (void)data;
  // The name is requested only after bus_up has returned, so the object already answers when this
  // line appears.
  printf("ready\n");
  fflush(stdout);
  (void)bus;
}

// Called when the name is already taken, when it is lost later, and when the session bus cannot be
// reached.
static void lost(GDBusConnection *bus, const char *name, gpointer data) {
  (void)bus, (void)data;
  fprintf(stderr, "cannot own %s\n", name);
  exit(1);
}

static void bus_up(GDBusConnection *bus, const char *name, gpointer data) {
  (void)name;
  static const GDBusInterfaceVTable vtable = {call, property, NULL, {0}};
  GDBusNodeInfo *info = data;
  GError *err = NULL;
  if (!g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0],
                                         &vtable, NULL, NULL, &err)) {
    fprintf(stderr, "cannot register: %s\n", err->message);
    exit(1);
  }
}

int main(void) {
  items = g_ptr_array_new_with_free_func(g_free);
  GDBusNodeInfo *info = g_dbus_node_info_new_for_xml(introspection, NULL);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                 bus_up, acquired, lost, info, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
