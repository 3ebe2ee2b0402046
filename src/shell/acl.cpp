/*
 * Decides by pattern lists what pages may do. Permissions::from_json turns the configuration text
 * into grants and URL patterns, and check and url_allowed then search those lists with glob_match.
 * Both start from refusal: with no matching entry the answer is no, so empty lists allow nothing.
 */
#include "shell/acl.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace shell {

std::string acl_refusal_text(std::string_view command) {
  return fmt::format("Command {} not allowed by ACL", command);
}

std::string url_refusal_text(std::string_view url) {
  return fmt::format("Not allowed to open url {}", url);
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matching with one backtrack point per star: linear in practice.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one character more and matching resumes after it. With
      // "a*bc" on "abbc", the star first takes nothing, "c" fails against the second "b", then the
      // star takes the first "b" and the rest fits.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::expected<Permissions, std::string> Permissions::from_json(std::string_view json) {
  Permissions out;
  try {
    auto doc = nlohmann::json::parse(json);
    for (const auto& set : doc.at("grants")) {
      auto origin = set.at("origin").get<std::string>();
      if (origin != "local" && origin != "any")
        return std::unexpected(fmt::format("unknown grant origin \"{}\"", origin));
      auto windows = set.at("windows").get<std::vector<std::string>>();
      for (const auto& command : set.at("commands")) {
        auto name = command.get<std::string>();
        // App::handle sends only dotted names to the permission check, so a grant without a dot
        // could never apply and is refused at load.
        if (name.find('.') == std::string::npos)
          return std::unexpected(fmt::format("grant \"{}\" names no facility", name));
        out.grants_.push_back({name, windows, origin == "local"});
      }
    }
    if (auto it = doc.find("opener_scope"); it != doc.end()) {
      for (const auto& entry : *it) out.url_scope_.push_back(entry.at("url").get<std::string>());
    }
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("cannot read the permissions: {}", e.what()));
  }
  return out;
}

std::expected<void, std::string> Permissions::check(std::string_view command,
                                                    std::string_view label, bool local) const {
  for (const auto& g : grants_) {
    if (g.command != command || (g.local_only && !local)) continue;
    // A grant whose windows do not match does not end the search; a later grant for the same
    // command may still fit.
    for (const auto& w : g.windows)
      if (glob_match(w, label)) return {};
  }
  return std::unexpected(acl_refusal_text(command));
}

bool Permissions::url_allowed(std::string_view url) const {
  for (const auto& p : url_scope_)
    if (glob_match(p, url)) return true;
  return false;
}

}  // namespace shell
