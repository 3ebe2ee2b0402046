#pragma once
// Which windows may call the shell's own commands, and which addresses its URL
// opener may open.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct Grant {
  std::string command;               // "facility.command"
  std::vector<std::string> windows;  // label patterns ("*" matches any run of characters)
  bool local_only = true;            // only pages of the application's own origin
};

class Permissions {
 public:
  // {"grants":[{"windows":[..],"origin":"local","commands":[..]}], "opener_scope":[{"url":".."}]}
  static std::expected<Permissions, std::string> from_json(std::string_view json);

  // Checked in this order: an entry for the command, a local page, the window's label.
  std::expected<void, std::string> check(std::string_view command, std::string_view label,
                                         bool local) const;
  bool url_allowed(std::string_view url) const;
  const std::vector<Grant>& grants() const { return grants_; }

 private:
  std::vector<Grant> grants_;
  std::vector<std::string> url_scope_;
};

std::string acl_refusal_text(std::string_view command);
std::string url_refusal_text(std::string_view url);
// "*" matches any run of characters, including none; everything else matches itself.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace shell
