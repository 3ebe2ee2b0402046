#pragma once
// A private PulseAudio with a virtual microphone for one test (tests/audio/private-pulse),
// and this process pointed at it for as long as the object lives.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class PrivatePulse {
 public:
  struct Options {
    std::string format = "s16le";  // a PulseAudio sample format: s16le, s24le, float32le, ...
    unsigned rate = 48000;
    unsigned channels = 2;
    bool microphone = true;  // false: only an output and its monitor
  };

  // `script` is tests/audio/private-pulse; `parent` a folder of the build tree that is
  // short enough for a socket path.
  PrivatePulse(std::filesystem::path script, const std::filesystem::path& parent, Options options)
      : script_(std::move(script)) {
    std::filesystem::create_directories(parent);
    std::string templ = (parent / "pulse-XXXXXX").string();
    if (!mkdtemp(templ.data())) return;
    dir_ = templ;
    std::string cmd = quote(script_.string()) + " start " + quote(dir_.string()) + " --format " +
                      options.format + " --rate " + std::to_string(options.rate) + " --channels " +
                      std::to_string(options.channels) + (options.microphone ? "" : " --no-mic");
    FILE* out = popen(cmd.c_str(), "r");
    if (!out) return;
    char line[1024];
    while (std::fgets(line, sizeof line, out)) {
      std::string l(line);
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
      auto eq = l.find('=');
      if (eq == std::string::npos) continue;
      std::string name = l.substr(0, eq);
      const char* old = getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      setenv(name.c_str(), l.substr(eq + 1).c_str(), 1);
    }
    ok_ = pclose(out) == 0 && !saved_.empty();
  }

  ~PrivatePulse() {
    if (!dir_.empty()) run("stop");
    for (auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  PrivatePulse(const PrivatePulse&) = delete;
  PrivatePulse& operator=(const PrivatePulse&) = delete;

  bool ok() const { return ok_; }
  const std::filesystem::path& dir() const { return dir_; }

  // Plays speech of `text` into the microphone and returns once it has been played.
  bool speak(const std::string& text, int repeat = 1) {
    return run("speak", quote(text) + " --repeat " + std::to_string(repeat)) == 0;
  }

  // Runs a shell command with this server's environment; its exit status.
  int shell(const std::string& command) const { return std::system(command.c_str()); }

  // The whole standard output of a shell command run against this server.
  std::string output(const std::string& command) const {
    std::string text;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
    pclose(out);
    return text;
  }

  static std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }

 private:
  int run(const std::string& command, const std::string& args = "") const {
    return std::system((quote(script_.string()) + " " + command + " " + quote(dir_.string()) + " " +
                        args + " >/dev/null")
                           .c_str());
  }

  std::filesystem::path script_;
  std::filesystem::path dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  bool ok_ = false;
};

}  // namespace testing_support
