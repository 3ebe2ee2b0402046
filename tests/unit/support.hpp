#pragma once
// A window-free application over a private, temporary app folder.
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app.hpp"
#include "lib/dispatcher.hpp"
#include "shell/headless.hpp"

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Reply {
  bool ok;
  std::string json;
  int count;  // how many times the call was answered
};

class TestApp {
 public:
  TestApp();
  ~TestApp();
  shell::App& app() { return *app_; }
  shell::HeadlessBackend& backend() { return *backend_; }
  // The application folder (it may not exist yet).
  std::filesystem::path app_dir() const;
  // Calls a command from a page of the window `label`, on the main thread, and waits for its answer.
  Reply call(const std::string& command, nlohmann::json args = nlohmann::json::object(),
             const std::string& label = "main");
  std::string read_log() const;
  // The log's lines without their time stamps ("#3 key pressed").
  std::vector<std::string> log_texts() const;
  // Delivered events as "label event payload", in delivery order.
  std::vector<std::string> delivery_lines();
  // Replaces the program's command table (for tests of the dispatch mechanism).
  void use_commands(zelk::CommandTable table);

 private:
  TempDir home_;
  shell::HeadlessBackend* backend_;
  std::unique_ptr<shell::App> app_;
};

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, std::string_view bytes);

// Makes a file impossible to write while the result lives, and answers the system's
// text for the refusal: on Linux the file is made read-only and the caller must
// write through run_unprivileged (root ignores file modes); on Windows the file is
// held open without sharing (a locked file; Wine running as root ignores the
// read-only attribute).
struct Blocked {
  std::shared_ptr<void> hold;
  std::string refusal_text;
};
Blocked block_writes(const std::filesystem::path& p);
// Runs fn as an unprivileged user when running as root (Linux); in-process elsewhere.
bool run_unprivileged(const std::function<bool()>& fn);

}  // namespace testing_support
