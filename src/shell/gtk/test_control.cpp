// A line protocol for tests, on standard input and output, turned on only by an
// environment variable, and built only into builds with the tests. Requests are JSON lines {"id", "op", ...}; every reply and
// report is one line "@@ {json}".
//   eval    {label, body}            runs body as an async function in the page; {value} or {error}
//   emit    {label|null, event, payload}  a native event to one window or to all
//   load    {label, url}             loads one address, even outside the origin (once)
//   windows {}                       {label: {xid, visible}} of every window
//   dialogs {label, confirm}         from now on the page's alert() and confirm() do not block:
//                                    each is reported as {"event":"dialog", label, type, message}
//                                    and answered (confirm with `confirm`, true or false)
#include <gdk/gdkx.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "shell/gtk/impl.hpp"

namespace shell::gtk {

namespace test_control {
// Ordered, so what a page answers keeps its key order in the report.
using json = nlohmann::ordered_json;

void write_line(const json& j) {
  std::string line = "@@ " + j.dump() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void answer(const json& id, bool ok, const json& body) {
  json j = body.is_object() ? body : json::object();
  j["id"] = id;
  j["ok"] = ok;
  write_line(j);
}

struct EvalJob {
  json id;
};

void on_eval_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<EvalJob*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    answer(job->id, false, {{"error", error ? error->message : "failed"}});
    if (error) g_error_free(error);
  } else {
    json v = nullptr;
    if (!jsc_value_is_undefined(value)) {
      char* text = jsc_value_to_json(value, 0);
      if (text) {
        v = json::parse(text, nullptr, false);
        g_free(text);
      }
    }
    answer(job->id, true, {{"value", v}});
    g_object_unref(value);
  }
  delete job;
}

// How a window's script dialogs are answered, once a test asked for it.
struct DialogAnswer {
  std::string label;
  bool confirm = true;
};

std::map<std::string, std::unique_ptr<DialogAnswer>>& dialog_answers() {
  static std::map<std::string, std::unique_ptr<DialogAnswer>> answers;
  return answers;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* how = static_cast<DialogAnswer*>(data);
  const char* type = nullptr;
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      type = "alert";
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      type = "confirm";
      webkit_script_dialog_confirm_set_confirmed(dialog, how->confirm);
      break;
    default:
      return FALSE;  // prompts and leave-page questions keep the view's own dialog
  }
  const char* message = webkit_script_dialog_get_message(dialog);
  write_line({{"event", "dialog"}, {"label", how->label}, {"type", type}, {"message", message ? message : ""}});
  return TRUE;
}

void handle(GtkBackend& backend, const std::string& line) {
  json req = json::parse(line, nullptr, false);
  if (!req.is_object()) {
    answer(nullptr, false, {{"error", "not a JSON object"}});
    return;
  }
  json id = req.value("id", json());
  std::string op = req.value("op", "");
  auto label = req.contains("label") && req["label"].is_string() ? req["label"].get<std::string>() : std::string();
  if (op == "windows") {
    json out = json::object();
    for (const auto& [l, rec] : backend.windows()) {
      GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(rec->window));
      out[l] = {{"xid", gw ? static_cast<unsigned long>(gdk_x11_window_get_xid(gw)) : 0UL},
                {"visible", static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(rec->window)))},
                {"uri", webkit_web_view_get_uri(rec->view) ? webkit_web_view_get_uri(rec->view) : ""}};
    }
    answer(id, true, {{"windows", out}});
    return;
  }
  if (op == "emit") {
    auto payload = req.value("payload", json());
    auto event = req.value("event", "");
    auto sent = label.empty() ? backend.app().emit(event, payload) : backend.app().emit_to(label, event, payload);
    answer(id, static_cast<bool>(sent), sent ? json::object() : json{{"error", sent.error()}});
    return;
  }
  WindowRec* rec = backend.find(label);
  if (!rec) {
    answer(id, false, {{"error", "window not found"}});
    return;
  }
  if (op == "eval") {
    std::string body = req.value("body", "");
    webkit_web_view_call_async_javascript_function(rec->view, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                   nullptr, nullptr, nullptr, on_eval_done, new EvalJob{id});
  } else if (op == "dialogs") {
    auto& answers = dialog_answers();
    auto& how = answers[label];
    if (!how) {
      how = std::make_unique<DialogAnswer>(DialogAnswer{label});
      g_signal_connect(rec->view, "script-dialog", G_CALLBACK(on_script_dialog), how.get());
    }
    how->confirm = !(req.contains("confirm") && req["confirm"].is_boolean()) || req["confirm"].get<bool>();
    answer(id, true, json::object());
  } else if (op == "load") {
    rec->allowed_once = req.value("url", "");
    backend.load_page(*rec, rec->allowed_once);
    answer(id, true, json::object());
  } else {
    answer(id, false, {{"error", "unknown op " + op}});
  }
}

struct Channel : TestChannel {
  explicit Channel(GtkBackend& b);
  ~Channel() override {
    if (watch) g_source_remove(watch);
    g_io_channel_unref(input);
  }
  void report(const std::string& json_text) override {
    std::string line = "@@ " + json_text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }

  GtkBackend& backend;
  GIOChannel* input;
  guint watch = 0;
};

gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
  auto* self = static_cast<Channel*>(data);
  auto* backend = &self->backend;
  if (condition & G_IO_IN) {
    gchar* line = nullptr;
    gsize length = 0;
    GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_NORMAL && line) {
      std::string text(line, length);
      g_free(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      if (!text.empty()) handle(*backend, text);
      return G_SOURCE_CONTINUE;
    }
    g_free(line);
    if (status == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
  }
  // The test closed its end: no more requests.
  self->watch = 0;
  return G_SOURCE_REMOVE;
}

Channel::Channel(GtkBackend& b) : backend(b), input(g_io_channel_unix_new(STDIN_FILENO)) {
  g_io_channel_set_encoding(input, nullptr, nullptr);
  watch = g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, this);
  write_line({{"event", "ready"}});
}

std::unique_ptr<TestChannel> start(GtkBackend& backend) { return std::make_unique<Channel>(backend); }

}  // namespace test_control

const TestChannelStarter start_test_channel = test_control::start;

}  // namespace shell::gtk
