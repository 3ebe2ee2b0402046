/*
 * Checks the alert log from the text of one line up to the file on disk. The tests mostly write
 * through a TestApp, then read the current and the old log file back and compare them with exact
 * texts or anchored patterns, so a missing, doubled or torn line fails. Later tests turn to the
 * queue behind the file: while one thread has the turn to write, lines from others wait in memory
 * and are written in order afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "alert_key/log.hpp"
#include "alert_key/state.hpp"
#include "support.hpp"

using namespace testing_support;
namespace fs = std::filesystem;
using namespace std::chrono;

namespace {
// The sum of days and milliseconds is cast to the clock's own tick, as system_clock's time point
// needs. Dates before 1970 come out negative: 1969-12-31 with 23 hours is one hour before the
// epoch.
system_clock::time_point at(sys_days day, milliseconds ms) {
  return system_clock::time_point(duration_cast<system_clock::duration>(day.time_since_epoch() + ms));
}
fs::path log_path(TestApp& t) { return t.app_dir() / "logs" / "alert-key.log"; }
fs::path old_path(TestApp& t) { return t.app_dir() / "logs" / "alert-key.old.log"; }
}  // namespace

TEST(AlertLog, TimeAndLineFormat) {
  struct Case {
    system_clock::time_point t;
    std::uint64_t press;
    const char* line;
  };
  // Press 0 is written as "-", any other number as "#N" up to the largest 64-bit value. Times
  // before 1970 are clamped to the epoch, so both the 1969 and the 1900 case print 1970-01-01. The
  // 2024 and 2100 dates sit at the end of February in a leap year and in a common one.
  const Case cases[] = {
      {at(year(2000) / 1 / 2, hours(3) + minutes(4) + seconds(5) + milliseconds(6)), 12,
       "2000-01-02T03:04:05.006Z #12 text\n"},
      {at(year(2026) / 3 / 4, hours(9) + minutes(5) + seconds(3) + milliseconds(7)), 0,
       "2026-03-04T09:05:03.007Z - text\n"},
      {at(year(2024) / 2 / 29, hours(23) + minutes(59) + seconds(59) + milliseconds(999)), 1,
       "2024-02-29T23:59:59.999Z #1 text\n"},
      {at(year(1970) / 1 / 1, milliseconds(0)), 18446744073709551615ull,
       "1970-01-01T00:00:00.000Z #18446744073709551615 text\n"},
      {at(year(1969) / 12 / 31, hours(23)), 2, "1970-01-01T00:00:00.000Z #2 text\n"},
      {at(year(1900) / 6 / 1, hours(1)), 2, "1970-01-01T00:00:00.000Z #2 text\n"},
      {at(year(2100) / 3 / 1, milliseconds(0)), 9, "2100-03-01T00:00:00.000Z #9 text\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(zelk::format_log_line(c.t, c.press, "text"), c.line);
  // Milliseconds are truncated, not rounded.
  auto t = at(year(2001) / 1 / 1, milliseconds(1)) + microseconds(999);
  // 1.999 ms past the second prints as .001.
  EXPECT_EQ(zelk::format_log_time(t), "2001-01-01T00:00:00.001Z");
}

TEST(AlertLog, FirstLineCreatesTheFolderAndLinesAreWholeAndCurrent) {
  TestApp t;
  ASSERT_FALSE(fs::exists(t.app_dir()));
  auto before = system_clock::now();
  zelk::write_alert_log(t.app(), 12, "error: cannot connect (os error 111)");
  auto text = t.read_log();
  std::regex shape(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z #12 error: cannot connect \(os error 111\)\n$)");
  EXPECT_TRUE(std::regex_match(text, shape)) << text;
  // Sixteen characters reach as far as the minutes, so the seconds and milliseconds may differ
  // from the time taken before the write.
  EXPECT_EQ(text.substr(0, 16), zelk::format_log_time(before).substr(0, 16));
}

TEST(AlertLog, FolderRemovedLaterIsMadeAgainAndEachLineWrittenOnce) {
  TestApp t;
  zelk::write_alert_log(t.app(), 1, "first");
  fs::remove_all(t.app_dir() / "logs");
  zelk::write_alert_log(t.app(), 2, "second");
  zelk::write_alert_log(t.app(), 3, "third");
  // "first" went with the removed folder. The pattern is anchored at both ends, so a line written
  // twice would not match.
  std::regex shape(R"(^\S+ #2 second\n\S+ #3 third\n$)");
  EXPECT_TRUE(std::regex_match(t.read_log(), shape)) << t.read_log();
}

TEST(AlertLog, RotatesOnlyWhenStrictlyLarger) {
  TestApp t;
  zelk::write_alert_log(t.app(), 0, "first");
  write_file(old_path(t), "an older log\n");
  // Pad the log to exactly the limit: it takes one more line without rotating.
  auto size = fs::file_size(log_path(t));
  // The first line's bytes, the padding and one line feed add up to the limit: a 33-byte line
  // under a limit of 1000 would get 966 p's and a line feed. The temporary stream closes at the
  // end of this statement, so the size read next counts every byte.
  std::ofstream(log_path(t), std::ios::app | std::ios::binary) << std::string(zelk::alert_log_max_bytes - size - 1, 'p') << '\n';
  ASSERT_EQ(fs::file_size(log_path(t)), zelk::alert_log_max_bytes);
  zelk::write_alert_log(t.app(), 1, "at the limit");
  // The size is judged before the line is added, so a file exactly at the limit may grow past it
  // by one line.
  EXPECT_GT(fs::file_size(log_path(t)), zelk::alert_log_max_bytes);
  EXPECT_EQ(read_file(old_path(t)), "an older log\n");
  // The next line moves it aside, replacing the old file, and starts afresh.
  zelk::write_alert_log(t.app(), 2, "after rotation");
  auto fresh = t.read_log();
  // The timestamp takes 24 characters and a space follows, so the text starts at 25. That this is
  // the whole rest of the file shows that the new log starts empty.
  EXPECT_EQ(fresh.substr(25), "#2 after rotation\n");
  auto old = read_file(old_path(t));
  EXPECT_GT(old.size(), zelk::alert_log_max_bytes);
  EXPECT_NE(old.find("#1 at the limit\n"), std::string::npos);
  // Counting the files shows that rotation keeps one old log and leaves no third file behind.
  int logs = 0;
  for (auto& e : fs::directory_iterator(log_path(t).parent_path())) logs += e.is_regular_file();
  EXPECT_EQ(logs, 2);
}

TEST(AlertLog, UnwritableLogLosesLinesSilently) {
  TestApp t;
  zelk::write_alert_log(t.app(), 0, "kept");
  auto before = t.read_log();
  auto blocked = block_writes(log_path(t));
  auto dir = t.app_dir();
  EXPECT_TRUE(run_unprivileged([&] {
    // A new state carries nothing over from the app's state, which has already written "kept".
    // Reaching the return shows that the failed write did not throw.
    zelk::AlertKeyState fresh;
    zelk::write_alert_log_in(dir, fresh, 1, "lost");
    return true;
  }));
  blocked.hold.reset();
  EXPECT_EQ(t.read_log(), before);
}

TEST(AlertLog, FolderInPlaceOfTheLogLosesLinesSilently) {
  TestApp t;
  // A directory at the log's own path makes opening the file for writing fail.
  fs::create_directories(log_path(t));
  zelk::write_alert_log(t.app(), 1, "lost");
  EXPECT_TRUE(fs::is_directory(log_path(t)));
}

TEST(AlertLog, ConcurrentWritersNeverInterleaveAcrossRotations) {
  TestApp t;
  // The 8000 lines have at most 49 bytes each, about 390 kB together. That has to cross the size
  // limit exactly once: with no rotation there is no old file, and a second one would replace the
  // old file and lose the earliest lines. Changing either count, or the limit, can break the test.
  constexpr int threads = 8, lines = 1000;
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i)
    pool.emplace_back([&, i] {
      for (int n = 0; n < lines; ++n) zelk::write_alert_log(t.app(), static_cast<std::uint64_t>(i + 1), "line " + std::to_string(n) + " of writer " + std::to_string(i));
    });
  for (auto& th : pool) th.join();
  ASSERT_TRUE(fs::exists(old_path(t))) << "the run crosses a rotation";
  // The single-digit groups for press and writer hold only while there are at most nine threads.
  std::regex shape(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z #(\d) line (\d+) of writer (\d)$)");
  std::set<std::pair<int, int>> seen;
  for (const auto& p : {old_path(t), log_path(t)}) {
    std::istringstream in(read_file(p));
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
      // Each writer logs under its own index plus one, so a line mixed from two writers shows up
      // as a mismatch.
      ASSERT_EQ(std::stoi(m[1]), std::stoi(m[3]) + 1);
      // A failed insertion means the same line was found twice; with that ruled out, the final
      // count proves that none is missing.
      EXPECT_TRUE(seen.emplace(std::stoi(m[3]), std::stoi(m[2])).second) << line;
    }
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(threads * lines));
}

// A text from outside stays on its own line: it cannot forge lines of its own.
TEST(AlertLog, TextStaysOnItsLine) {
  // Control characters become visible escapes, while backslashes already in the text stay single,
  // so a Windows path reads unchanged. Valid multi-byte characters pass through and the stray byte
  // 0xFF becomes U+FFFD. The NUL case gives its length, since a plain literal would end at the
  // NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"C:\\Users\\x: cannot connect", "C:\\Users\\x: cannot connect"},
      {"a\nb", "a\\nb"},
      {"x\r\n2026-01-01T00:00:00.000Z #1 response 201 (alert sent)",
       "x\\r\\n2026-01-01T00:00:00.000Z #1 response 201 (alert sent)"},
      {"tab\there", "tab\\there"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"esc\x1b[2J del\x7f", "esc\\x1b[2J del\\x7f"},
      {"bad \xff utf-8", "bad \xEF\xBF\xBD utf-8"},
      {"\xC3\xA9t\xC3\xA9 \xE2\x80\xA6", "\xC3\xA9t\xC3\xA9 \xE2\x80\xA6"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(zelk::log_text(in), out);
    auto line = zelk::format_log_line(std::chrono::system_clock::time_point{}, 3, in);
    EXPECT_EQ(line, "1970-01-01T00:00:00.000Z #3 " + out + "\n");
  }
}

TEST(AlertLog, LongTextIsCutAtACharacter) {
  const auto max = zelk::alert_log_max_text_bytes;
  const std::string mark = "\xE2\x80\xA6";
  EXPECT_EQ(zelk::log_text(std::string(max, 'a')), std::string(max, 'a'));
  // The three-byte ellipsis counts within the limit, so one byte too many costs three more
  // characters of text.
  EXPECT_EQ(zelk::log_text(std::string(max + 1, 'a')), std::string(max - mark.size(), 'a') + mark);
  // Escapes count towards the limit; a cut never splits a character.
  EXPECT_EQ(zelk::log_text(std::string(max, '\n')).size(), max);
  std::string accents;
  while (accents.size() < 3 * max) accents += "\xC3\xA9";
  auto cut = zelk::log_text(accents);
  // Each accented letter takes two bytes. If the room left before the ellipsis is odd, one byte
  // stays unused, so the result may be shorter than the limit.
  EXPECT_LE(cut.size(), max);
  EXPECT_TRUE(cut.ends_with("\xC3\xA9" + mark)) << cut.substr(cut.size() - 8);
}

// One call with megabytes of text cannot push the log far past its cap or push out its history.
TEST(AlertLog, MegabytesInOneCallKeepTheHistory) {
  TestApp t;
  for (int i = 0; i < 100; ++i) zelk::write_alert_log(t.app(), 1, "history line " + std::to_string(i));
  const auto history = t.read_log();
  zelk::write_alert_log(t.app(), 2, "shortcut NOT registered: " + std::string(8 * 1024 * 1024, 'K') + ": unknown key");
  zelk::write_alert_log(t.app(), 3, "after");
  // One allowance is for the cut text; the other covers the timestamps and the short last line.
  EXPECT_LT(fs::file_size(log_path(t)), history.size() + 2 * zelk::alert_log_max_text_bytes);
  EXPECT_FALSE(fs::exists(old_path(t))) << "no rotation for one line";
  auto text = t.read_log();
  EXPECT_TRUE(text.starts_with(history));
  auto texts = t.log_texts();
  ASSERT_EQ(texts.size(), 102u);
  EXPECT_TRUE(texts[100].starts_with("#2 shortcut NOT registered: KKKK"));
  EXPECT_EQ(texts[101], "#3 after");
}

// A press's thread must not wait on file work: while one thread writes (or holds the
// turn), lines from others wait in memory, and nothing is lost or reordered.
TEST(AlertLog, LinesMadeDuringAHoldWaitAndKeepTheirOrderAndTimes) {
  TestApp t;
  zelk::write_alert_log(t.app(), 0, "before");
  std::vector<std::string> expected{"- before"};
  {
    zelk::AlertLogHold hold(t.app());
    zelk::write_alert_log(t.app(), 1, "key pressed");
    // The join returns only if these writes do not block on the hold; a writer waiting for the
    // turn would hang the test here.
    std::thread([&] {
      for (int n = 0; n < 3; ++n) zelk::write_alert_log(t.app(), 1, fmt::format("from the press thread {}", n));
    }).join();
    zelk::write_alert_log_soon(t.app(), 1, "request sent");
    EXPECT_EQ(t.log_texts(), expected) << "nothing is written while the turn is held";
  }
  expected.insert(expected.end(), {"#1 key pressed", "#1 from the press thread 0", "#1 from the press thread 1",
                                   "#1 from the press thread 2", "#1 request sent"});
  EXPECT_EQ(t.log_texts(), expected);
  // The times are those of the lines' making, in file order.
  std::istringstream in(t.read_log());
  std::string previous;
  for (std::string line; std::getline(in, line);) {
    // The timestamps have a fixed width with the largest unit first, so comparing them as text
    // compares the times. Equal times are allowed.
    EXPECT_LE(previous, line.substr(0, 24)) << line;
    previous = line.substr(0, 24);
  }
}

TEST(AlertLog, LineHandedToTheMainThreadIsWrittenThere) {
  TestApp t;
  std::thread([&] { zelk::write_alert_log_soon(t.app(), 4, "request sent (attempt 1/3)"); }).join();
  auto* state = t.app().state<zelk::AlertKeyState>();
  zelk::flush_alert_log(*state, std::chrono::seconds(5));
  EXPECT_EQ(t.log_texts(), std::vector<std::string>{"#4 request sent (attempt 1/3)"});
  // And the turn came back: a later line is written at once.
  zelk::write_alert_log(t.app(), 4, "response 201 (alert sent)");
  EXPECT_EQ(t.log_texts(), (std::vector<std::string>{"#4 request sent (attempt 1/3)", "#4 response 201 (alert sent)"}));
}

TEST(AlertLog, HoldWhileAnotherThreadWritesChangesNothing) {
  TestApp t;
  auto* state = t.app().state<zelk::AlertKeyState>();
  {
    // The mutex is released at the end of this block, before the hold and the write below use the
    // same queue.
    std::scoped_lock lock(state->log_queue.mutex);
    state->log_queue.writing = true;  // as if another thread were writing
  }
  {
    zelk::AlertLogHold hold(t.app());
    zelk::write_alert_log(t.app(), 2, "queued");
  }
  // Had the hold claimed the turn, its end would have written the queued line to the file.
  EXPECT_TRUE(t.log_texts().empty()) << "the hold did not take the other writer's turn";
  {
    std::scoped_lock lock(state->log_queue.mutex);
    EXPECT_EQ(state->log_queue.lines.size(), 1u);
  }
}
