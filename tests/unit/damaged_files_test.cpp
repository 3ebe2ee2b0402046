// The program's files in damaged states: whatever stands at the path of launch.json,
// the logs folder or the alert log, start-up and the next write neither block nor grow
// without bound, and nothing that was whole before is lost. (Linux: FIFOs, sockets,
// links and the file size limit.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <map>
#include <random>

#include "alert_key/log.hpp"
#include "alert_key/state.hpp"
#include "lib/launch_settings.hpp"
#include "os/files.hpp"
#include "support.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

void make_fifo(const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }

// A listening socket bound at the path; the descriptor stays open for the test.
void make_socket(const fs::path& p) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(p.native().size(), sizeof addr.sun_path);
  std::copy(p.native().begin(), p.native().end(), addr.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
}

std::string random_bytes(std::size_t n) {
  std::mt19937 gen(17);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen());
  return out;
}

// A file of this size that takes no disk space.
void make_sparse(const fs::path& p, std::uintmax_t size, std::string_view head = {}) {
  write_file(p, head);
  fs::resize_file(p, size);
}

// What stands in a folder tree, without following links: kind, link target, contents.
std::map<fs::path, std::string> snapshot(const fs::path& dir) {
  std::map<fs::path, std::string> out;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dir, ec))) return out;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const auto& p = it->path();
    auto st = fs::symlink_status(p);
    std::string what = std::to_string(static_cast<int>(st.type()));
    if (fs::is_symlink(st)) what += " -> " + fs::read_symlink(p).string();
    else if (fs::is_regular_file(st) && fs::file_size(p) < 1024 * 1024) what += " " + read_file(p);
    else if (fs::is_regular_file(st)) what += " size " + std::to_string(fs::file_size(p));
    out[p.lexically_relative(dir)] = what;
  }
  return out;
}

::testing::AssertionResult same_except(std::map<fs::path, std::string> before,
                                       std::map<fs::path, std::string> after,
                                       std::initializer_list<fs::path> changed) {
  for (const auto& p : changed) {
    before.erase(p);
    after.erase(p);
  }
  if (before == after) return ::testing::AssertionSuccess();
  auto out = ::testing::AssertionFailure();
  for (const auto& [p, what] : before) out << "before: " << p << " " << what.substr(0, 60) << "\n";
  for (const auto& [p, what] : after) out << "after: " << p << " " << what.substr(0, 60) << "\n";
  return out;
}

}  // namespace

TEST(DamagedFiles, AlertLogAndItsFolder) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& logs, const fs::path& elsewhere)> make;
    bool written;  // the two lines land in alert-key.log
  };
  const std::string old_lines = "2026-01-01T00:00:00.000Z - an older line\n";
  const Case cases[] = {
      {"no logs folder yet", [](auto&, auto&) {}, true},
      {"a file in place of the logs folder", [](auto& logs, auto&) { write_file(logs, "notes"); }, false},
      {"a dangling link in place of the logs folder",
       [](auto& logs, auto& elsewhere) { fs::create_symlink(elsewhere / "gone", logs); }, false},
      {"a FIFO in place of the logs folder", [](auto& logs, auto&) { make_fifo(logs); }, false},
      {"a folder in place of the log",
       [](auto& logs, auto&) {
         fs::create_directories(logs / "alert-key.log");
         write_file(logs / "alert-key.log" / "inside", "kept");
       },
       false},
      {"a dangling link in place of the log",
       [](auto& logs, auto& elsewhere) {
         fs::create_directories(logs);
         fs::create_symlink(elsewhere / "created-through-the-link", logs / "alert-key.log");
       },
       false},
      {"a link to another file in place of the log",
       [](auto& logs, auto& elsewhere) {
         fs::create_directories(logs);
         write_file(elsewhere / "other", "someone else's file\n");
         fs::create_symlink(elsewhere / "other", logs / "alert-key.log");
       },
       false},
      {"a link to a device in place of the log",
       [](auto& logs, auto&) {
         fs::create_directories(logs);
         fs::create_symlink("/dev/null", logs / "alert-key.log");
       },
       false},
      {"a FIFO in place of the log",
       [](auto& logs, auto&) {
         fs::create_directories(logs);
         make_fifo(logs / "alert-key.log");
       },
       false},
      {"a socket in place of the log",
       [](auto& logs, auto&) {
         fs::create_directories(logs);
         make_socket(logs / "alert-key.log");
       },
       false},
      {"an empty log",
       [](auto& logs, auto&) {
         fs::create_directories(logs);
         write_file(logs / "alert-key.log", "");
       },
       true},
      {"a log of random bytes",
       [](auto& logs, auto&) {
         fs::create_directories(logs);
         write_file(logs / "alert-key.log", random_bytes(5000));
       },
       true},
      {"a log of a gigabyte",
       [](auto& logs, auto&) {
         fs::create_directories(logs);
         make_sparse(logs / "alert-key.log", 1ull << 30);
       },
       true},
      {"an oversized log whose old name is a folder",
       [&](auto& logs, auto&) {
         fs::create_directories(logs / "alert-key.old.log");
         write_file(logs / "alert-key.log", old_lines + std::string(zelk::alert_log_max_bytes, 'p') + "\n");
       },
       true},
      {"a log that cannot be moved aside and is twice its cap",
       [&](auto& logs, auto&) {
         fs::create_directories(logs / "alert-key.old.log");
         write_file(logs / "alert-key.log", old_lines + std::string(zelk::alert_log_stuck_bytes, 'p') + "\n");
       },
       false},
      {"an oversized log whose old name is a dangling link",
       [&](auto& logs, auto& elsewhere) {
         fs::create_directories(logs);
         fs::create_symlink(elsewhere / "gone", logs / "alert-key.old.log");
         write_file(logs / "alert-key.log", old_lines + std::string(zelk::alert_log_max_bytes, 'p') + "\n");
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp t;
    TempDir elsewhere;
    const auto logs = t.app_dir() / "logs";
    const auto log = logs / "alert-key.log";
    fs::create_directories(t.app_dir());
    c.make(logs, elsewhere.path());
    const auto before = snapshot(t.app_dir());
    const auto outside = snapshot(elsewhere.path());
    const auto old_size = fs::is_regular_file(fs::symlink_status(log)) ? fs::file_size(log) : 0;
    const bool rotates = old_size > zelk::alert_log_max_bytes;

    // Start-up writes its first lines, then the next write comes.
    zelk::write_alert_log(t.app(), 0, "shortcut registered: Control+Alt+Q");
    zelk::write_alert_log(t.app(), 1, "key pressed");

    EXPECT_EQ(snapshot(elsewhere.path()), outside) << "nothing outside the logs folder is touched";
    const bool moved = rotates && fs::is_regular_file(fs::symlink_status(logs / "alert-key.old.log"));
    if (c.written) {
      ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(log)));
      auto texts = t.log_texts();
      ASSERT_GE(texts.size(), 2u);
      EXPECT_EQ(texts[texts.size() - 2], "- shortcut registered: Control+Alt+Q");
      EXPECT_EQ(texts.back(), "#1 key pressed");
      if (moved) {
        EXPECT_EQ(fs::file_size(logs / "alert-key.old.log"), old_size) << "the history is moved aside whole";
        EXPECT_LT(fs::file_size(log), 200u);
      } else if (old_size > 0) {
        EXPECT_GT(fs::file_size(log), old_size) << "appended to what was there";
      }
      EXPECT_TRUE(same_except(before, snapshot(t.app_dir()),
                              {"logs", "logs/alert-key.log", "logs/alert-key.old.log"}));
    } else {
      EXPECT_EQ(snapshot(t.app_dir()), before) << "lines are lost, nothing else changes";
    }
  }
}

TEST(DamagedFiles, LaunchSettings) {
  const std::string minimized = R"({"start_minimized":true})";
  struct Case {
    const char* name;
    std::function<void(const fs::path& file, const fs::path& elsewhere)> make;
    bool read;     // what start-up reads
    bool written;  // the next write succeeds
  };
  const Case cases[] = {
      {"no file", [](auto&, auto&) {}, false, true},
      {"an empty file", [](auto& f, auto&) { write_file(f, ""); }, false, true},
      {"random bytes", [](auto& f, auto&) { write_file(f, random_bytes(3000)); }, false, true},
      {"a folder",
       [](auto& f, auto&) {
         fs::create_directories(f);
         write_file(f / "inside", "kept");
       },
       false, false},
      {"a dangling link", [](auto& f, auto& elsewhere) { fs::create_symlink(elsewhere / "gone", f); }, false, true},
      {"a link to a settings file elsewhere",
       [&](auto& f, auto& elsewhere) {
         write_file(elsewhere / "settings", minimized);
         fs::create_symlink(elsewhere / "settings", f);
       },
       true, true},
      {"a link to an endless device", [](auto& f, auto&) { fs::create_symlink("/dev/zero", f); }, false, true},
      {"a FIFO", [](auto& f, auto&) { make_fifo(f); }, false, true},
      {"a socket", [](auto& f, auto&) { make_socket(f); }, false, true},
      {"a file of four gigabytes", [&](auto& f, auto&) { make_sparse(f, 4ull << 30, minimized); }, false, true},
      {"a file of exactly the largest size read",
       [&](auto& f, auto&) { write_file(f, minimized + std::string(zelk::launch_settings_max_bytes - minimized.size(), ' ')); },
       true, true},
      {"a file one byte larger",
       [&](auto& f, auto&) { write_file(f, minimized + std::string(zelk::launch_settings_max_bytes + 1 - minimized.size(), ' ')); },
       false, true},
      {"a megabyte of nesting",
       [](auto& f, auto&) { write_file(f, std::string(zelk::launch_settings_max_bytes, '[')); }, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp t;
    TempDir elsewhere;
    const auto file = t.app_dir() / "launch.json";
    fs::create_directories(t.app_dir());
    c.make(file, elsewhere.path());
    const auto before = snapshot(t.app_dir());
    const auto outside = snapshot(elsewhere.path());

    EXPECT_EQ(zelk::read_start_minimized(t.app()), c.read) << "start-up";
    auto w = zelk::set_start_minimized(t.app(), false);
    EXPECT_EQ(w.has_value(), c.written) << (w ? "" : w.error());
    EXPECT_EQ(snapshot(elsewhere.path()), outside) << "nothing outside the app folder is touched";
    if (c.written) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
      EXPECT_EQ(read_file(file), R"({"start_minimized":false})");
      EXPECT_TRUE(same_except(before, snapshot(t.app_dir()), {"launch.json"}));
    } else {
      EXPECT_FALSE(w.error().empty());
      EXPECT_EQ(snapshot(t.app_dir()), before);
    }
    int temporaries = 0;
    for (auto& e : fs::directory_iterator(t.app_dir()))
      temporaries += e.path().filename().string().starts_with("launch.json.tmp");
    EXPECT_EQ(temporaries, 0);
  }
}

// A full disk, as the file size limit: the writes fail like any write, the process lives
// on (no SIGXFSZ) and what was written before is whole. Each write runs in a child that
// keeps the default signal handling of a fresh process.
TEST(DamagedFiles, FullDisk) {
  TestApp t;
  ASSERT_EQ(t.call("set_start_minimized", {{"value", true}}).json, "null");
  zelk::write_alert_log(t.app(), 0, "an older line");
  const auto settings = t.app_dir() / "launch.json";
  const auto log = t.app_dir() / "logs" / "alert-key.log";
  const auto log_before = read_file(log);
  const auto dir = t.app_dir();

  auto in_child_at_limit = [](std::function<int()> body) {
    pid_t pid = fork();
    if (pid == 0) {
      std::signal(SIGXFSZ, SIG_DFL);
      rlimit lim{};
      getrlimit(RLIMIT_FSIZE, &lim);
      lim.rlim_cur = 8;
      setrlimit(RLIMIT_FSIZE, &lim);
      _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  };
  int status = in_child_at_limit([&] {
    auto r = os::write_file_replacing(settings, R"({"start_minimized":false})");
    return !r && r.error() == std::system_category().message(EFBIG) ? 0 : 1;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "settings: status " << status;
  status = in_child_at_limit([&] {
    zelk::AlertKeyState fresh;
    zelk::write_alert_log_in(dir, fresh, 1, "a line past the limit");
    return 0;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "log: status " << status;

  EXPECT_EQ(read_file(settings), R"({"start_minimized":true})");
  EXPECT_EQ(read_file(log), log_before);
  // With room again, the next writes land.
  EXPECT_EQ(t.call("set_start_minimized", {{"value", false}}).json, "null");
  zelk::write_alert_log(t.app(), 2, "room again");
  EXPECT_EQ(t.log_texts(), (std::vector<std::string>{"- an older line", "#2 room again"}));
}
