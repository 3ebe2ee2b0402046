/*
 * Checks the start-minimized setting from its parser up to the file launch.json in the application
 * folder. The first test feeds texts straight to the parser; the others read and write through the
 * commands or through set_start_minimized on a TestApp. The failure tests first store true, then
 * make a write of false fail, and expect both the system's error text and the old file content.
 */
#include <gtest/gtest.h>

#include "lib/launch_settings.hpp"
#include "support.hpp"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace testing_support;
namespace fs = std::filesystem;

namespace {
// Wraps inner in depth arrays. The settings object around it adds one level, so nested(127, "1")
// as a member's value reaches 128 levels.
std::string nested(int depth, const std::string& inner) {
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}
}  // namespace

TEST(LaunchSettings, ReadingRules) {
  struct Case {
    std::string text;
    bool expected;
  };
  // The accepted forms are an object with exactly one top-level start_minimized that is a boolean,
  // or an array of exactly one boolean. A repeated key is refused even when both values agree. A
  // byte order mark, a comment, invalid UTF-8 or text after the value spoils the whole input,
  // wherever the key stands.
  const Case cases[] = {
      {R"({"start_minimized":true})", true},
      {R"({"start_minimized":false})", false},
      {" \t\r\n{ \"start_minimized\" : true }\r\n\t ", true},
      {R"({"start_minimized":true,"other":[1,{"a":null}]})", true},
      {R"({"other":"x","start_minimized":true})", true},
      {R"({"start_minimized":true})" "\n", true},
      {R"({"start_minimized":true}x)", false},
      {R"({"start_minimized":true} {})", false},
      {"[true]", true},
      {"[false]", false},
      {"[true,false]", false},
      {"[]", false},
      {"[[true]]", false},
      {"[null]", false},
      {R"({"start_minimized":"true"})", false},
      {R"({"start_minimized":null})", false},
      {R"({"start_minimized":1})", false},
      {R"({"start_minimized":{}})", false},
      {R"({"start_minimized":[true]})", false},
      {"{}", false},
      {R"({"start_minimized":true,"start_minimized":false})", false},
      {R"({"start_minimized":true,"start_minimized":true})", false},
      {R"({"x":{"start_minimized":true}})", false},
      {"true", false},
      {"\"start_minimized\"", false},
      {"", false},
      {"   ", false},
      {"\xEF\xBB\xBF{\"start_minimized\":true}", false},
      {"/* c */{\"start_minimized\":true}", false},
      {"{\"start_minimized\":true,\"s\":\"\xff\"}", false},
      {"{\"start_minimized\":true", false},
      // 128 levels deep is allowed, 129 is not.
      {R"({"start_minimized":true,"deep":)" + nested(127, "1") + "}", true},
      {R"({"start_minimized":true,"deep":)" + nested(128, "1") + "}", false},
      {nested(200000, ""), false},
  };
  for (const auto& c : cases) {
    // value_or folds a refused text into false, so an expected false covers both a stored false
    // and a parse failure.
    EXPECT_EQ(zelk::parse_launch_settings(c.text).value_or(false), c.expected) << c.text.substr(0, 80);
  }
}

TEST(LaunchSettings, ReadThroughTheCommand) {
  TestApp t;
  EXPECT_EQ(t.call("get_start_minimized").json, "false") << "no file";
  write_file(t.app_dir() / "launch.json", "[true]");
  EXPECT_EQ(t.call("get_start_minimized").json, "true");
  write_file(t.app_dir() / "launch.json", "garbage");
  EXPECT_EQ(t.call("get_start_minimized").json, "false");
  fs::remove(t.app_dir() / "launch.json");
  fs::create_directories(t.app_dir() / "launch.json");
  EXPECT_EQ(t.call("get_start_minimized").json, "false") << "a folder in place of the file";
}

TEST(LaunchSettings, WriteCreatesFoldersAndWritesExactly) {
  TestApp t;
  ASSERT_FALSE(fs::exists(t.app_dir()));
  EXPECT_EQ(t.call("set_start_minimized", {{"value", true}}).json, "null");
  EXPECT_EQ(read_file(t.app_dir() / "launch.json"), R"({"start_minimized":true})");
  // The old content is far longer than the new, so leftovers would show if the file were
  // overwritten without being cut.
  write_file(t.app_dir() / "launch.json", std::string(5000, 'x'));
  EXPECT_EQ(t.call("set_start_minimized", {{"value", false}}).json, "null");
  EXPECT_EQ(read_file(t.app_dir() / "launch.json"), R"({"start_minimized":false})");
  EXPECT_EQ(t.call("get_start_minimized").json, "false");
  // No temporary files stay behind.
  int files = 0;
  for (auto& e : fs::directory_iterator(t.app_dir())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(LaunchSettings, FolderThatCannotBeCreatedAnswersTheSystemText) {
  TestApp t;
  // A file where the app folder should be.
  fs::create_directories(t.app_dir().parent_path());
  write_file(t.app_dir(), "not a folder");
  auto r = t.call("set_start_minimized", {{"value", true}});
  EXPECT_FALSE(r.ok);
  // The error arrives as a JSON string. An empty text would still be two quotes, so more than two
  // characters means there is a message.
  EXPECT_GT(r.json.size(), 2u);
  fs::remove(t.app_dir());
}

TEST(LaunchSettings, ReadOnlyFileAnswersTheSystemTextAndKeepsItsValue) {
  TestApp t;
  ASSERT_EQ(t.call("set_start_minimized", {{"value", true}}).json, "null");
  auto blocked = block_writes(t.app_dir() / "launch.json");
  const std::string expected = blocked.refusal_text;
  // Runs without privileges because root may write to files whose permissions forbid it. The
  // callback answers true only if the call fails with exactly the expected text.
  bool refused = run_unprivileged([&] {
    auto r = zelk::set_start_minimized(t.app(), false);
    return !r && r.error() == expected;
  });
  EXPECT_TRUE(refused) << "expected: " << expected;
  // The block is lifted before the file is read back.
  blocked.hold.reset();
  EXPECT_EQ(read_file(t.app_dir() / "launch.json"), R"({"start_minimized":true})");
}

#ifndef _WIN32
// A write cut short (here: the file size limit) must leave the old settings whole.
TEST(LaunchSettings, FailedWriteLeavesTheOldFileWhole) {
  TestApp t;
  ASSERT_EQ(t.call("set_start_minimized", {{"value", true}}).json, "null");
  pid_t pid = fork();
  if (pid == 0) {
    // By default this signal would kill the child at the size limit. Ignored, it lets the write
    // fail with EFBIG, which the setter can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // The limit is 5 bytes, while the text {"start_minimized":false} needs 25, so the write cannot
    // complete. It is set in the child because a lowered hard limit could not be raised again by
    // an ordinary process.
    rlimit lim{5, 5};
    setrlimit(RLIMIT_FSIZE, &lim);
    auto r = zelk::set_start_minimized(t.app(), false);
    // _exit skips destructors and exit handlers, so the child does not tear down its copy of the
    // TestApp whose folder the parent still checks.
    _exit(!r && r.error() == std::system_category().message(EFBIG) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write reports the failure";
  EXPECT_EQ(read_file(t.app_dir() / "launch.json"), R"({"start_minimized":true})");
  int files = 0;
  for (auto& e : fs::directory_iterator(t.app_dir())) files += e.is_regular_file();
  EXPECT_EQ(files, 1) << "the temporary file is removed";
}
#endif
