/*
 * Starts the fake whisper program as a child through os::run_process and checks what comes back:
 * arguments, working folder, standard input, exit code and both output streams. A leading flag
 * such as --argv or --cwd selects what the child reports, and the tests read that report from the
 * captured output. A program that can't be started must give an error text and no exit code. The
 * last test asks only for the processor count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_whisper.hpp"
#include "os/files.hpp"
#include "os/process.hpp"
#include "support.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {
// A piece counts only once its closing NUL is found: "a\0\0" gives "a" and "", and text after the
// last NUL is dropped. This is how an empty argument stays visible as an entry of its own.
std::vector<std::string> nul_separated(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t nul; (nul = text.find('\0', at)) != std::string::npos; at = nul + 1)
    out.push_back(text.substr(at, nul - at));
  return out;
}

// The char8_t string makes the path read its bytes as UTF-8 on Windows too, where a plain char
// string is taken in the active code page and the ü would be garbled.
fs::path from_utf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

#ifdef _WIN32
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif
}  // namespace

TEST(RunProcess, ArgumentsArriveUnchanged) {
  // Each a case for the command-line quoting of Windows; no shell on either system.
  const std::vector<std::string> args{
      "--argv", "plain", "two words", "", "quote\"inside", "back\\slash", "ends\\", "\\\"", "tab\there",
      "a\\\\\"b", "$HOME;echo no|shell&&x", "Привет ünïcødé", "line\nbreak", "  leading and trailing  "};
  auto r = os::run_process(fake_whisper_path(), args, {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0u) << r->err;
  EXPECT_EQ(nul_separated(r->out), std::vector<std::string>(args.begin() + 1, args.end()));
}

TEST(RunProcess, RunsInTheWorkingFolder) {
  TempDir tmp;
  const auto dir = tmp.path() / "models folder ü";
  fs::create_directories(dir);
  const std::vector<std::string> args{"--cwd"};
  auto r = os::run_process(fake_whisper_path(), args, dir);
  ASSERT_TRUE(r) << r.error();
  // Compares the folders themselves, not their spelling, so a temporary path that runs through a
  // symbolic link still matches.
  EXPECT_TRUE(fs::equivalent(from_utf8(r->out), dir)) << r->out;

  // A program given relative to this process's folder is still found.
  auto cwd = fs::current_path();
  fs::current_path(fake_whisper_path().parent_path());
  auto relative = os::run_process(fake_whisper_path().filename(), args, dir);
  // The current folder belongs to the whole process, so it is put back before the ASSERT, which
  // may leave the test early.
  fs::current_path(cwd);
  ASSERT_TRUE(relative) << relative.error();
  EXPECT_TRUE(fs::equivalent(from_utf8(relative->out), dir)) << relative->out;
}

TEST(RunProcess, StandardInputGivesNothing) {
  const std::vector<std::string> args{"--stdin"};
  auto r = os::run_process(fake_whisper_path(), args, {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->out, "0");
}

TEST(RunProcess, ExitCodes) {
  struct Case {
    std::string code;
    std::uint32_t linux, windows;
  };
  // Linux keeps 8 bits of an exit status; Windows all 32.
  const Case cases[] = {{"0", 0, 0}, {"1", 1, 1}, {"3", 3, 3}, {"255", 255, 255},
                        {"0xC0000005", 0x05, 0xC0000005u}, {"0xC0000135", 0x35, 0xC0000135u}};
  for (const auto& c : cases) {
    const std::vector<std::string> args{"--exit", c.code};
    auto r = os::run_process(fake_whisper_path(), args, {});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->exit_code, windows ? c.windows : c.linux) << c.code;
  }
}

TEST(RunProcess, BothStreamsLargerThanAPipe) {
  // Both pipes are written in turns; reading one to its end first would never finish.
  const std::size_t n = 3 * 1024 * 1024 + 17;
  const std::vector<std::string> args{"--big", std::to_string(n), "7"};
  auto r = os::run_process(fake_whisper_path(), args, {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 7u);
  EXPECT_EQ(r->out.size(), n);
  EXPECT_EQ(r->err.size(), n);
  EXPECT_TRUE(std::all_of(r->out.begin(), r->out.end(), [](char c) { return c == 'o'; }));
  EXPECT_TRUE(std::all_of(r->err.begin(), r->err.end(), [](char c) { return c == 'e'; }));
}

TEST(RunProcess, ProgramThatCannotStart) {
  TempDir tmp;
  const std::vector<std::string> none;
  struct Case {
    fs::path program;
    fs::path dir;
  };
  const Case cases[] = {
      {tmp.path() / os::executable_name("missing"), {}},
      {tmp.path(), {}},  // a folder
      {fake_whisper_path(), tmp.path() / "no such folder"},
  };
  for (const auto& c : cases) {
    auto r = os::run_process(c.program, none, c.dir);
    // The message is built only when the check fails, that is when r holds a value, so reading
    // exit_code here is valid.
    ASSERT_FALSE(r) << os::path_to_utf8_lossy(c.program) << " ran with exit code " << r->exit_code;
    EXPECT_FALSE(r.error().empty());
  }
}

TEST(RunProcess, ProcessorCount) {
  auto n = os::available_processors();
  ASSERT_TRUE(n);
  EXPECT_GE(*n, 1u);
}
