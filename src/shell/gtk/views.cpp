// Web views: the private origin served from the page table, the page bridge, and
// events into the pages.
#include <brotli/decode.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shell/gtk/impl.hpp"

namespace shell::gtk {

namespace {

// The signal detail and the registered handler in create_view must both use this name, or page
// messages do not reach on_script_message.
constexpr const char* handler_name = "__shell";

// Unpacks a whole file in memory. All input is handed over at the start, so a decoder that asks
// for more input has met a truncated file; that ends the loop and counts as damage, like a
// decoding error.
std::expected<std::string, std::string> brotli_decode(std::string_view in) {
  BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!s) return std::unexpected(std::string("cannot start the Brotli decoder"));
  std::string out;
  std::size_t avail_in = in.size();
  auto* next_in = reinterpret_cast<const std::uint8_t*>(in.data());
  BrotliDecoderResult r;
  do {
    std::uint8_t buf[16384];
    std::size_t avail_out = sizeof buf;
    std::uint8_t* next_out = buf;
    // The decoder advances next_in and lowers avail_in itself, so each round goes on where the
    // last stopped, while the output buffer starts afresh. What avail_out has left tells how much
    // was written: 16384 - 9152 = 7232 bytes to append.
    r = BrotliDecoderDecompressStream(s, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buf), sizeof buf - avail_out);
  } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(s);
  if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::unexpected(std::string("a page file is damaged"));
  return out;
}

// Finishes the request, so a caller must return straight after it and not answer again.
void fail_request(WebKitURISchemeRequest* request, const std::string& text) {
  GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
  webkit_uri_scheme_request_finish_error(request, e);
  g_error_free(e);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  const auto& config = self->app().config();
  if (origin_of(webkit_uri_scheme_request_get_uri(request)) != config.origin) {
    fail_request(request, "not the application's origin");
    return;
  }
  std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
  // Table lookups use a leading slash: an empty path becomes "/" and "index.html" becomes
  // "/index.html". The test for empty must come first, as path[0] is looked at next.
  if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
  const PageAsset* asset = config.assets.find(path);
  if (!asset) {
    fail_request(request, "no page file " + path);
    return;
  }
  auto bytes = brotli_decode(asset->brotli);
  if (!bytes) {
    fail_request(request, bytes.error());
    return;
  }
  // The bytes are passed on without a second copy. The string moves to the heap and the GBytes
  // deletes it when its last reference goes, which may be after this function returns, while
  // WebKit still reads the stream.
  auto* copy = new std::string(std::move(*bytes));
  GBytes* gb = g_bytes_new_with_free_func(copy->data(), copy->size(),
                                          [](gpointer p) { delete static_cast<std::string*>(p); }, copy);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gb);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gb)));
  std::string type(content_type(asset->path));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // The page sees the type in its fetch headers too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  soup_message_headers_replace(headers, "Content-Security-Policy", std::string(page_security_policy).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The response keeps the stream and the stream keeps the bytes, so these three calls give up
  // only the local references.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gb);
}

// Has a side effect: a match with allowed_once uses it up, so ask only once per navigation.
bool navigation_allowed(WindowRec& rec, const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  // These two have no host, so origin_of gives "null" for them and the origin test below would
  // turn them away.
  if (u == "about:blank" || u == "about:srcdoc") return true;
  if (origin_of(uri) == rec.owner->app().config().origin) return true;
  if (!rec.allowed_once.empty() && u == rec.allowed_once) {
    rec.allowed_once.clear();
    return true;
  }
  return false;
}

// TRUE means the decision has been settled here, by use or ignore; FALSE leaves it to WebKit's
// default, as for responses.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* rec = static_cast<WindowRec*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // Pages stay in the application's origin; links out go through the opener.
      if (navigation_allowed(*rec, uri)) webkit_policy_decision_use(decision);
      else webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // Links and scripts that ask for a window of their own get none, whatever the address.
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* rec = static_cast<WindowRec*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    // The page that listened is going away; its callbacks go with it.
    rec->owner->app().events().forget_window(rec->label);
    // Until the next commit, drawing does not count as a paint of the page. The painted flag is
    // left alone, so the first paint is reported once per window, not per load.
    rec->committed = false;
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    rec->committed = true;
  } else if (event == WEBKIT_LOAD_FINISHED) {
    rec->owner->report_to_tests(nlohmann::json{{"event", "loaded"}, {"label", rec->label},
                                                 {"uri", webkit_web_view_get_uri(WEBKIT_WEB_VIEW(rec->view))}}.dump());
  }
}

// A draw before the commit shows only the empty view, so it is passed over. FALSE lets the drawing
// go on as usual.
gboolean on_draw(GtkWidget*, cairo_t*, gpointer data) {
  auto* rec = static_cast<WindowRec*>(data);
  if (rec->committed && !rec->painted) {
    rec->painted = true;
    rec->owner->report_to_tests(nlohmann::json{{"event", "first-paint"}, {"label", rec->label},
                                                 {"monotonic_us", g_get_monotonic_time()}}.dump());
  }
  return FALSE;
}

// Only logs; the view is not reloaded. As views share a web process, one ending can concern
// several windows.
void on_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* rec = static_cast<WindowRec*>(data);
  std::fprintf(stderr, "the web process of window %s ended (%d)\n", rec->label.c_str(), static_cast<int>(reason));
}

// Holds one reference to the reply and one to its script context until the answer is sent, which
// may be long after the message handler has returned.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

// Answers go back to the page framed, on the main thread.
void send_reply(PendingReply* p, const Answer& a) {
  // Gives up both references and deletes the record, so it must run just once for each
  // PendingReply.
  std::string text = a.framed();
  JSCValue* v = jsc_value_new_string(p->context, text.c_str());
  webkit_script_message_reply_return_value(p->reply, v);
  g_object_unref(v);
  webkit_script_message_reply_unref(p->reply);
  g_object_unref(p->context);
  delete p;
}

// A fresh random mark for one view's bridge: 32 hexadecimal digits from the system's
// random source, so no other frame can guess it.
std::string new_frame_mark() {
  std::random_device random;
  std::string mark;
  // Each round adds 32 bits, padded to eight digits: 0xbeef gives "0000beef". Without the padding
  // the mark's length would vary.
  for (int i = 0; i < 4; ++i) mark += fmt::format("{:08x}", random());
  return mark;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* rec = static_cast<WindowRec*>(data);
  App& app = rec->owner->app();
  // WebKit would drop the reply when the handler returns; the extra references let the answer come
  // later. Returning TRUE below tells it that the reply is taken care of.
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  // The command may answer from another thread, so the sending is posted to the main one. The
  // inner function copies the answer, since the reference is good only during this call. The app
  // is held by reference and must outlive the responder.
  Responder responder([&app, pending](const Answer& a) {
    app.run_on_main([pending, a] { send_reply(pending, a); });
  });

  std::string text;
  // A message that is not a string leaves the text empty and goes on to read_page_message like any
  // other.
  if (jsc_value_is_string(value)) {
    char* raw = jsc_value_to_string(value);
    text = raw;
    g_free(raw);
  }
  // The bridge of the top frame puts the view's mark before each call; every frame can
  // reach the message handler, but only the top frame has the mark.
  std::string_view message(text);
  // Depends on create_view having set the mark before any page runs: an empty mark would match
  // every message.
  const bool top_frame = message.starts_with(rec->frame_mark);
  if (top_frame) message.remove_prefix(rec->frame_mark.size());
  auto call = read_page_message(message);
  if (!call) {
    responder.respond(Answer::error(call.error()));
    return TRUE;
  }
  // Checked only after parsing, because the refusal names the command. A call without the mark
  // ends here and does not reach app.handle.
  if (!top_frame) {
    responder.respond(Answer::error(acl_refusal_text(call->command)));
    return TRUE;
  }
  // The origin is the view's own address, not anything the page says of itself.
  std::string origin = origin_of(webkit_web_view_get_uri(rec->view));
  app.handle(app.make_call(std::move(call->command), std::move(call->args), rec->label, std::move(origin), responder));
  return TRUE;
}

}  // namespace

std::string origin_of(const char* uri) {
  if (!uri) return "null";
  GUri* u = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!u) return "null";
  std::string out = "null";
  const char* scheme = g_uri_get_scheme(u);
  const char* host = g_uri_get_host(u);
  if (scheme && host && *host) {
    out = fmt::format("{}://{}", scheme, host);
    if (int port = g_uri_get_port(u); port > 0) out += fmt::format(":{}", port);
  }
  g_uri_unref(u);
  return out;
}

// Must run before the first create_view, which uses both context_ and lean_. Without a data folder
// the storage is ephemeral, and what pages store is lost when the program ends.
void GtkBackend::init_web_context() {
  // One data manager in the app's data folder for both windows: one local storage.
  lean_ = lean_settings(options_);
  lean_network_process(lean_);
  std::string base;
  if (auto dir = app_->path().app_data_dir()) base = (*dir / "webview").string();
  WebKitWebsiteDataManager* data = base.empty()
      ? webkit_website_data_manager_new_ephemeral()
      : webkit_website_data_manager_new("base-data-directory", (base + "/data").c_str(),
                                        "base-cache-directory", (base + "/cache").c_str(), nullptr);
  context_ = lean_web_context(lean_, data);
  g_object_unref(data);
  std::string scheme = app_->config().origin.substr(0, app_->config().origin.find(':'));
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // Pages of a custom scheme do not count as a secure context by default, which would withhold
  // some web features from them. The CORS registration below lets cross-origin requests to the
  // scheme be made under the usual CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// The handlers keep the address of rec, so it must not move while the view lives. The caller has
// to store the returned view in rec.view before loading anything, since the callbacks and
// load_page use it. The view comes back with a floating reference, for the container that takes it
// in.
WebKitWebView* GtkBackend::create_view(WindowRec& rec) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  rec.frame_mark = new_frame_mark();
  std::string source(bridge_script);
  // The placeholder must occur in the bridge script, or replace throws; only its first occurrence
  // is filled in.
  source.replace(source.find(frame_mark_placeholder), frame_mark_placeholder.size(), rec.frame_mark);
  // Only the top frame gets the script and with it the mark. Injection at document start puts the
  // bridge in place before the page's own scripts run.
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // Connected before the handler is registered, so no message can arrive without a receiver.
  g_signal_connect(content, fmt::format("script-message-with-reply-received::{}", handler_name).c_str(),
                   G_CALLBACK(on_script_message), &rec);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name, nullptr);

  // Later views share the first one's web process.
  GObject* obj = first_view_
      ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first_view_, "user-content-manager", content, nullptr))
      : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content, nullptr));
  g_object_unref(content);
  auto* view = WEBKIT_WEB_VIEW(obj);
  // No reference is taken here, so the first view must still exist when a later one is created. A
  // related view takes its web context from it, which is why only the first is given context_.
  if (!first_view_) first_view_ = view;

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  lean_view_settings(lean_, settings);
  if (rec.settings.transparent) {
    // Zero alpha lets the window show through where the page paints nothing; the view's default
    // background is opaque.
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &rec);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &rec);
  g_signal_connect_after(view, "draw", G_CALLBACK(on_draw), &rec);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_gone), &rec);
  return view;
}

// The load still passes through on_decide_policy, so an address outside the origin must be put in
// allowed_once first.
void GtkBackend::load_page(WindowRec& rec, const std::string& uri) {
  webkit_web_view_load_uri(rec.view, uri.c_str());
}

// Drops the event silently if the window is gone, and does nothing off the main thread, where
// WebKit must not be called.
void GtkBackend::deliver_event(std::string_view label, std::uint64_t callback_id, const std::string& event_json) {
  if (!check_main_thread("deliver_event")) return;
  auto* rec = find(label);
  if (!rec) return;
  // The JSON is placed in the script as source text, so it must be one complete value: id 7 with
  // {"a":1} runs __deliver(7,{"a":1}). The test in front makes the script do nothing in a document
  // without the bridge.
  std::string script = fmt::format("window.__shell&&window.__shell.__deliver({},{})", callback_id, event_json);
  webkit_web_view_evaluate_javascript(rec->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

}  // namespace shell::gtk
