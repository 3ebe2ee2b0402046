/*
 * Runs the dotted commands that pages send to the shell itself. handle_shell_command checks the
 * grant, finds the name in the builtins table and turns the function's Result into the call's
 * answer. The functions validate their arguments with the small helpers and then call App or its
 * EventHub. A JSON null result means success with nothing to tell.
 */
#include "shell/builtins.hpp"

#include <cctype>

#include <fmt/format.h>

#include "shell/app.hpp"

namespace shell {

namespace {

using Result = std::expected<nlohmann::ordered_json, std::string>;

std::string bad_args(const Invoke& c, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, c.command, reason);
}

// Null means the key is absent or the arguments are not an object; a key holding JSON null still
// gives a pointer, which callers must tell apart.
const nlohmann::json* arg(const Invoke& c, std::string_view key) {
  if (!c.args.is_object()) return nullptr;
  auto it = c.args.find(key);
  return it == c.args.end() ? nullptr : &*it;
}

std::expected<std::string, std::string> text_arg(const Invoke& c, std::string_view key) {
  auto* v = arg(c, key);
  if (!v) return std::unexpected(bad_args(c, key, fmt::format("command {} missing required key {}", c.command, key)));
  if (!v->is_string()) return std::unexpected(bad_args(c, key, "expected a string"));
  return v->get<std::string>();
}

std::expected<std::uint64_t, std::string> id_arg(const Invoke& c, std::string_view key) {
  auto* v = arg(c, key);
  if (!v) return std::unexpected(bad_args(c, key, fmt::format("command {} missing required key {}", c.command, key)));
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  // nlohmann::json keeps parsed non-negative whole numbers as unsigned, but one made from a signed
  // C++ integer stays signed, so 5 may come either way. Both -1 and 1.5 fall through to the error.
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return std::unexpected(bad_args(c, key, "expected a non-negative whole number"));
}

// Event names keep to letters, digits, "-", "/", ":" and "_".
std::expected<std::string, std::string> event_arg(const Invoke& c) {
  auto name = text_arg(c, "event");
  if (!name) return name;
  // An empty name is refused too. The loop reads unsigned char because std::isalnum is undefined
  // for the negative values a signed char gives for bytes above 127.
  bool ok = !name->empty();
  for (unsigned char ch : *name)
    ok = ok && (std::isalnum(ch) || ch == '-' || ch == '/' || ch == ':' || ch == '_');
  if (!ok)
    return std::unexpected(bad_args(c, "event", "event names use only letters, digits, '-', '/', ':' and '_'"));
  return name;
}

nlohmann::ordered_json payload_arg(const Invoke& c) {
  auto* v = arg(c, "payload");
  // A missing payload is sent as JSON null.
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json();
}

Result listen(App& app, const Invoke& c) {
  auto event = event_arg(c);
  if (!event) return std::unexpected(event.error());
  if (auto* target = arg(c, "target"); target && !target->is_null()) {
    auto kind = target->is_object() ? target->value("kind", "") : "";
    // A target without a kind is refused like a wrong one; leaving the target out, or null, is
    // accepted.
    if (kind != "any") return std::unexpected(bad_args(c, "target", "only the target kind \"any\" is supported"));
  }
  auto handler = id_arg(c, "handler");
  if (!handler) return std::unexpected(handler.error());
  // The label is the calling window's own, not an argument, so a page registers callbacks for
  // itself alone.
  return app.events().listen(c.window.label(), *event, *handler);
}

Result unlisten(App& app, const Invoke& c) {
  auto event = event_arg(c);
  if (!event) return std::unexpected(event.error());
  auto id = id_arg(c, "eventId");
  if (!id) return std::unexpected(id.error());
  app.events().unlisten(c.window.label(), *event, *id);
  return nullptr;
}

Result emit(App& app, const Invoke& c) {
  auto event = event_arg(c);
  if (!event) return std::unexpected(event.error());
  auto sent = app.emit(*event, payload_arg(c));
  if (!sent) return std::unexpected(sent.error());
  return nullptr;
}

Result emit_to(App& app, const Invoke& c) {
  auto* target = arg(c, "target");
  // The object check must come before value(), which throws on other types, and contains() before
  // the const operator[], which needs the key to exist.
  if (!target || !target->is_object() || target->value("kind", "") != "window" ||
      !target->contains("label") || !(*target)["label"].is_string())
    return std::unexpected(bad_args(c, "target", "expected {kind: \"window\", label: <text>}"));
  auto event = event_arg(c);
  if (!event) return std::unexpected(event.error());
  auto sent = app.emit_to((*target)["label"].get<std::string>(), *event, payload_arg(c));
  if (!sent) return std::unexpected(sent.error());
  return nullptr;
}

Result version(App& app, const Invoke&) { return app.info().version; }

Result open_url(App& app, const Invoke& c) {
  auto url = text_arg(c, "url");
  if (!url) return std::unexpected(url.error());
  // A grant for the command is not enough: the address must also match the opener scope.
  if (!app.config().permissions.url_allowed(*url)) return std::unexpected(url_refusal_text(*url));
  auto opened = app.open_url(*url);
  if (!opened) return std::unexpected(opened.error());
  return nullptr;
}

struct Builtin {
  std::string_view name;
  Result (*run)(App&, const Invoke&);
};

constexpr Builtin builtins[] = {
    {"event.listen", listen},   {"event.unlisten", unlisten}, {"event.emit", emit},
    {"event.emit_to", emit_to}, {"app.version", version},     {"opener.open_url", open_url},
};

}  // namespace

bool is_shell_command(std::string_view name) { return name.find('.') != std::string_view::npos; }

void handle_shell_command(App& app, Invoke& call) {
  // The check precedes the lookup, so an ungranted name gets the refusal text whether or not the
  // table has it.
  auto allowed = app.config().permissions.check(call.command, call.window.label(),
                                                app.is_local_origin(call.origin));
  if (!allowed) {
    call.responder.respond(Answer::error(allowed.error()));
    return;
  }
  for (const auto& b : builtins) {
    if (b.name != call.command) continue;
    // An exception from run leaves before anything is answered here, and the catch blocks in
    // App::handle answer it.
    Result r = b.run(app, call);
    call.responder.respond(r ? Answer::value(*r) : Answer::error(r.error()));
    return;
  }
  // Granted, but this shell does not offer it.
  call.responder.respond(Answer::error(not_found_text(call.command)));
}

}  // namespace shell
