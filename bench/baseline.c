// The baseline for the start-up benchmark: the least a GTK/WebKitGTK program needs
// for the same two windows, serving the same built pages (web/dist, plain files)
// from a custom scheme. It prints the same "first-paint" line as the program's test
// control: "@@ {"event":"first-paint","label":"main","monotonic_us":N}". With a feed
// address, the overlay page opens a WebSocket to it once loaded, as the program's does.
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char *dist;
static const char *feed;

static void serve(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  const char *path = webkit_uri_scheme_request_get_path(request);
  char *file = g_build_filename(dist, path, NULL);
  gchar *bytes = NULL;
  gsize size = 0;
  if (!g_file_get_contents(file, &bytes, &size, NULL)) {
    g_free(file);
    file = g_build_filename(dist, "index.html", NULL);
    g_file_get_contents(file, &bytes, &size, NULL);
  }
  const char *type = g_str_has_suffix(file, ".js") ? "text/javascript"
                     : g_str_has_suffix(file, ".css") ? "text/css" : "text/html";
  GInputStream *stream = g_memory_input_stream_new_from_data(bytes, (gssize)size, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)size, type);
  g_object_unref(stream);
  g_free(file);
}

static gboolean committed, painted;

static void on_overlay_load(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED || !feed) return;
  char *script = g_strdup_printf("window.__feed = new WebSocket(%s);", feed);
  webkit_web_view_evaluate_javascript(view, script, -1, NULL, NULL, NULL, NULL, NULL);
  g_free(script);
}

static void on_load(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view, (void)data;
  if (event == WEBKIT_LOAD_COMMITTED) committed = TRUE;
}

static gboolean on_draw(GtkWidget *w, cairo_t *cr, gpointer data) {
  (void)w, (void)cr, (void)data;
  if (committed && !painted) {
    painted = TRUE;
    printf("@@ {\"event\":\"first-paint\",\"label\":\"main\",\"monotonic_us\":%" G_GINT64_FORMAT "}\n",
           g_get_monotonic_time());
    fflush(stdout);
  }
  return FALSE;
}

static GtkWidget *window(WebKitWebView *view, const char *title, int w, int h, gboolean overlay) {
  GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), title);
  gtk_window_set_default_size(GTK_WINDOW(win), w, h);
  if (overlay) {
    GdkVisual *rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win));
    if (rgba) gtk_widget_set_visual(win, rgba);
    gtk_widget_set_app_paintable(win, TRUE);
    gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(win), TRUE);
    gtk_window_move(GTK_WINDOW(win), 1516, 24);
    GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
  gtk_widget_show_all(win);
  return win;
}

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: %s WEB_DIST [FEED_URL_AS_JS_STRING]\n", argv[0]);
    return 2;
  }
  dist = argv[1];
  feed = argc == 3 ? argv[2] : NULL;
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "app", serve, NULL, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

  WebKitWebView *main_view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  g_signal_connect(main_view, "load-changed", G_CALLBACK(on_load), NULL);
  g_signal_connect_after(main_view, "draw", G_CALLBACK(on_draw), NULL);
  WebKitWebView *overlay_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", main_view, NULL));
  g_signal_connect(overlay_view, "load-changed", G_CALLBACK(on_overlay_load), NULL);
  window(main_view, "baseline", 420, 640, FALSE);
  window(overlay_view, "baseline overlay", 380, 640, TRUE);
  webkit_web_view_load_uri(main_view, "app://localhost/index.html");
  webkit_web_view_load_uri(overlay_view, "app://localhost/overlay.html");
  gtk_main();
  return 0;
}
