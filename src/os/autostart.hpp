#pragma once
// The entry that starts a program when the user signs in: a value under the Run key
// (with its approval under StartupApproved\Run) on Windows, an XDG autostart desktop
// entry on Linux.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace os {

class Autostart {
 public:
  // `name` names the entry; the entry runs `program` with `args`.
  Autostart(std::string name, std::filesystem::path program, std::vector<std::string> args)
      : name_(std::move(name)), program_(std::move(program)), args_(std::move(args)) {}

  // Whether the entry is in force. Errors are the system's text.
  std::expected<bool, std::string> is_enabled() const;
  // Writes the entry afresh.
  std::expected<void, std::string> enable() const;
  // Removes the entry; removing a missing one fails with the system's text.
  std::expected<void, std::string> disable() const;

  const std::string& name() const { return name_; }
  const std::filesystem::path& program() const { return program_; }
  const std::vector<std::string>& args() const { return args_; }

 private:
  std::string name_;
  std::filesystem::path program_;
  std::vector<std::string> args_;
};

}  // namespace os
