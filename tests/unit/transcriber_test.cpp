#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "fake_whisper.hpp"
#include "os/process.hpp"
#include "support.hpp"
#include "voice/temp_file.hpp"
#include "voice/transcriber.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// A constant and not a macro in each test, so both sides of a choice are compiled on every
// platform.
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif

const std::string cli = windows ? "whisper-cli.exe" : "whisper-cli";
const std::string en_sentence =
    "Two fighters are attacking me, now there are three, I need help now. I'm near the station, come quickly.";

// A models folder with an audio file in it, as stop-and-transcribe leaves it for the run.
struct Folder {
  TempDir tmp;
  // Must stay below tmp: members are initialised in the order of their declaration, and this one
  // reads tmp.
  fs::path dir = tmp.path() / "models";
  Folder() { write_file(dir / "rec.wav", "RIFF"); }
  fs::path args() const { return dir / "rec.args"; }
  std::expected<std::string, std::string> run(std::string_view mode, std::string_view prompt = "",
                                              std::string_view language = "en") const {
    // The audio file is given by its bare name, which is found because dir is the working folder
    // of the run.
    return zelk::run_whisper(fake_whisper_path(), dir, mode, "rec.wav", args(), language, prompt);
  }
};

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(out.begin(), out.end());
  return out;
}

// The stand-in's echo mode prints each argument on a line; as a transcript they are the
// lines trimmed and joined with blanks.
std::string echoed_transcript(const std::string& file) {
  std::string out, line;
  std::istringstream in(file);
  while (std::getline(in, line)) {
    const auto b = line.find_first_not_of(' ');
    // A line of blanks alone adds nothing, not even a separator. Only the space is trimmed here,
    // so a case with a tab at the edge of a line would need more.
    if (b == std::string::npos) continue;
    const auto e = line.find_last_not_of(' ');
    if (!out.empty()) out += ' ';
    out += line.substr(b, e - b + 1);
  }
  return out;
}

}  // namespace

TEST(Vocabulary, Lines) {
  struct Case {
    std::string file, vocabulary;
  };
  // Each line is trimmed, blank lines and lines that begin with # are dropped, and the rest are
  // joined with one blank. A # further on is kept, as in "C # not a comment". One byte that isn't
  // UTF-8 discards the whole file, so "ok" is lost as well.
  const Case cases[] = {
      {"# terms\n\n   VORN   \nZELK request\n", "VORN ZELK request"},
      {"# terms\r\n\r\n \tVORN\t \r\nZELK request", "VORN ZELK request"},
      {"  # indented comment\nA\n#B\nC # not a comment\n", "A C # not a comment"},
      {"\xC2\xA0 Zwei J\xC3\xA4ger\xE3\x80\x80\n\xE2\x80\x83\n", "Zwei J\xC3\xA4ger"},  // Unicode blanks
      {"", ""},
      {"\n\n# only comments\n", ""},
      {"ok\n\xFF\xFE broken\n", ""},  // not UTF-8
  };
  TempDir tmp;
  for (const auto& c : cases) {
    write_file(tmp.path() / "vocab.txt", c.file);
    EXPECT_EQ(zelk::read_vocabulary(tmp.path() / "vocab.txt"), c.vocabulary) << c.file;
  }
  // A file that can't be read gives an empty vocabulary and no error, so a transcription can go on
  // without it.
  EXPECT_EQ(zelk::read_vocabulary(tmp.path() / "missing.txt"), "");
  EXPECT_EQ(zelk::read_vocabulary(tmp.path()), "") << "a folder";
}

TEST(Vocabulary, ShippedFileHasTerms) {
  const auto terms = zelk::read_vocabulary(fs::path(ZELK_SOURCE_DIR) / "resources" / "vorn-vocab.txt");
  EXPECT_NE(terms.find("VORN"), std::string::npos) << terms;
  // Fails if a comment line gets through, and also if a shipped term contains #.
  EXPECT_EQ(terms.find('#'), std::string::npos) << terms;
}

TEST(Prompt, SentenceAndVocabulary) {
  struct Case {
    std::string language, vocabulary, prompt;
  };
  // The sentence of the language comes first, then one blank and the trimmed vocabulary. An
  // unknown code has no sentence: "pt" with "VORN" gives "VORN" alone. "EN" is unknown too, so
  // callers must lower-case the code first.
  const Case cases[] = {
      {"en", "VORN ZELK", en_sentence + " VORN ZELK"},
      {"en", "", en_sentence},
      {"en", " \t ", en_sentence},
      {"de", "  VORN  ", "Zwei Jäger greifen mich an, jetzt sind es drei, ich brauche sofort Hilfe. Ich bin in der "
                         "Nähe der Station, kommt schnell. VORN"},
      {"ru", "", "Меня атакуют два истребителя, теперь их три, нужна помощь срочно. Я рядом со станцией, летите "
                 "быстрее."},
      {"es", "", "Me atacan dos cazas, ahora son tres, necesito ayuda ya. Estoy cerca de la estación, venid rápido."},
      {"fr", "", "Deux chasseurs m'attaquent, maintenant ils sont trois, j'ai besoin d'aide tout de suite. Je suis "
                 "près de la station, venez vite."},
      {"pt", "", ""},
      {"pt", "VORN", "VORN"},
      {"EN", "", ""},   // codes compare exactly
      {" en", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(zelk::build_prompt(c.language, c.vocabulary), c.prompt) << c.language;
}

TEST(TranscriberArguments, ThreadCount) {
  struct Case {
    // Empty when the number of processors couldn't be found out.
    std::optional<unsigned> processors;
    unsigned threads;
  };
  // Half the processors, rounded down and kept between 2 and 8: 5 gives 2, 7 gives 3, 15 gives 7,
  // and 32 would give 16 but is held at 8. An unknown count or 0 gives the minimum.
  const Case cases[] = {{std::nullopt, 2}, {0, 2}, {1, 2}, {4, 2}, {5, 2}, {6, 3}, {7, 3},
                        {12, 6},           {15, 7}, {16, 8}, {17, 8}, {32, 8}, {256, 8}};
  for (const auto& c : cases) {
    // 9999 only marks the unknown count in a failure message.
    EXPECT_EQ(zelk::whisper_thread_count(c.processors), c.threads) << c.processors.value_or(9999);
    const auto args = zelk::whisper_arguments("m.bin", "a.wav", "en", zelk::whisper_thread_count(c.processors), "");
    // Four options with a value and the two flags make ten; an empty prompt adds no --prompt pair.
    // The test must stop here if the count is wrong, because the lines below index into the list.
    ASSERT_EQ(args.size(), 10u);
    EXPECT_EQ(args[6], "-t");
    EXPECT_EQ(args[7], std::to_string(c.threads));
  }
}

TEST(TranscriberArguments, FileIsByteExact) {
  // The run uses the thread count of the machine it is on, so the expected text has to be worked
  // out and can't be a constant.
  const auto t = std::to_string(zelk::whisper_thread_count(os::available_processors()));
  struct Case {
    std::string prompt, file;
  };
  // One argument a line and no line break after the last one.
  const std::string head = "-m\necho\n-f\nrec.wav\n-l\nen\n-t\n" + t + "\n-nt\n-np";
  // Each \r and each \n becomes one blank, so \r\n leaves two. A line break left in the prompt
  // would split it into further arguments. Apart from that the prompt isn't trimmed: " \n" at its
  // end is written as two blanks.
  const Case cases[] = {
      {"", head},
      {" \r\n\t\n ", head},  // blank after the line breaks are replaced
      {"first line\r\nsecond line", head + "\n--prompt\nfirst line  second line"},
      {"  kept as it is \n", head + "\n--prompt\n  kept as it is  "},
      {"VORN\rZELK", head + "\n--prompt\nVORN ZELK"},
      {en_sentence, head + "\n--prompt\n" + en_sentence},
  };
  // All cases write the same arguments file. Some texts are shorter than the one before, so the
  // file must be replaced whole or an old tail would remain.
  Folder f;
  for (const auto& c : cases) {
    auto r = f.run("echo", c.prompt);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_file(f.args()), c.file) << c.prompt;
    // What the transcriber read back: the same arguments, one per line.
    EXPECT_EQ(*r, echoed_transcript(c.file));
  }
}

TEST(TranscriberOutcome, ExitCodesAndStreams) {
  struct Case {
    // Unsigned and 32 bits wide, so that Windows status codes such as 0xC0000005 fit.
    std::uint32_t code;
    std::string out, err;
    std::expected<std::string, std::string> result;
  };
  const std::string dll = cli + " could not start: a DLL is missing (install the Microsoft Visual C++ "
                                "Redistributable x64)";
  // On code 0 only standard output counts: lines are trimmed, those that are exactly [BLANK_AUDIO]
  // dropped, the rest joined. Otherwise the last three lines of standard error that aren't blank
  // are joined with " | ", losing only their line breaks; hence the odd blanks around "third" and
  // "fourth". Codes from 0x80000000 up are shown in hex, and 0xC0000135 has its own text whatever
  // was printed. Invalid bytes become U+FFFD.
  const std::vector<Case> cases{
      {0, "  [BLANK_AUDIO] \r\n\r\n   Help me at the station.  \r\n", "", "Help me at the station."},
      {0, "[BLANK_AUDIO]\n  [BLANK_AUDIO]\t\n", "noise on stderr\n", ""},
      {0, "[blank_audio]\n[BLANK_AUDIO] x\n", "", "[blank_audio] [BLANK_AUDIO] x"},
      {0, "one\ntwo\n\nthree", "", "one two three"},
      {0, "caf\xC3\xA9 \xFF end\n", "", "caf\xC3\xA9 \xEF\xBF\xBD end"},
      {0, "", "", ""},
      {1, "ignored", "first\n second\n\n   \nthird \r\n  fourth\r\nfifth line\n",
       std::unexpected(cli + " failed (exit code: 1): third  |   fourth | fifth line")},
      {1, "", "", std::unexpected(cli + " failed (exit code: 1): ")},
      {1, "", "\n \r\n\t\n", std::unexpected(cli + " failed (exit code: 1): ")},
      {2, "", "only\n", std::unexpected(cli + " failed (exit code: 2): only")},
      {2, "", "a\nb", std::unexpected(cli + " failed (exit code: 2): a | b")},
      {3, "", "bad \xFF byte\n", std::unexpected(cli + " failed (exit code: 3): bad \xEF\xBF\xBD byte")},
      {0x7FFFFFFFu, "", "x", std::unexpected(cli + " failed (exit code: 2147483647): x")},
      {0x80000000u, "", "x", std::unexpected(cli + " failed (exit code: 0x80000000): x")},
      {0xC0000005u, "", "crash", std::unexpected(cli + " failed (exit code: 0xc0000005): crash")},
      {0xC0000409u, "", "", std::unexpected(cli + " failed (exit code: 0xc0000409): ")},
      {0xC0000135u, "", "anything", std::unexpected(dll)},
      {0xC0000135u, "text", "", std::unexpected(dll)},
  };
  for (const auto& c : cases) EXPECT_EQ(zelk::whisper_outcome(c.code, c.out, c.err), c.result) << c.code << " " << c.err;
}

TEST(TranscriberLines, SkipsBlankAndSilence) {
  // Each call takes lines off the front of rest. Skipped lines don't end the loop, so an empty
  // result means that the text is used up. The collected lines are views, valid here because the
  // literal outlives them.
  std::string_view rest = "a\r\n [BLANK_AUDIO] \n\n  b  \nc";
  std::vector<std::string_view> lines;
  while (auto line = zelk::next_transcript_line(rest)) lines.push_back(*line);
  EXPECT_EQ(lines, (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_TRUE(rest.empty());
}

TEST(TranscriberRun, WithAStandInTranscriber) {
  // Linux keeps the low 8 bits of an exit code: 0xC0000005 & 0xFF = 5.
  const std::string high = windows ? "0xc0000005" : "5";
  struct Case {
    std::string mode;
    std::expected<std::string, std::string> result;
  };
  const std::vector<Case> cases{
      {"three-lines", "Help me at the station."},
      {"blank-only", "[blank_audio]"},
      {"five-errors", std::unexpected(cli + " failed (exit code: 1): third  |   fourth | fifth line")},
      {"silent-failure", std::unexpected(cli + " failed (exit code: 1): ")},
      {"exit-0xC0000005", std::unexpected(cli + " failed (exit code: " + high + "): ending with 0xC0000005")},
  };
  Folder f;
  for (const auto& c : cases) {
    {
      // The guard is made before the run creates the file, and its block ends before the folder is
      // listed below.
      zelk::TempFile args(f.args());
      EXPECT_EQ(f.run(c.mode), c.result) << c.mode;
    }
    EXPECT_EQ(names_in(f.dir), std::vector<std::string>{"rec.wav"}) << "the guard removes the arguments file";
  }
}

TEST(TranscriberRun, DllMissingCode) {
  // 0xC0000135 would arrive as 0x35, that is 53, and read as an ordinary failure. The text for the
  // full code is covered on every platform by ExitCodesAndStreams.
  if (!windows) GTEST_SKIP() << "Linux keeps 8 bits of an exit code";
  Folder f;
  EXPECT_EQ(f.run("exit-0xC0000135"),
            std::unexpected(cli + " could not start: a DLL is missing (install the Microsoft Visual C++ "
                                  "Redistributable x64)"));
}

TEST(TranscriberRun, OutputLargerThanAPipe) {
  Folder f;
  // Two MiB and three bytes, far more than a pipe holds by default. If the output were read only
  // after the program's end, the program would block on the full pipe and neither side could go
  // on.
  const std::size_t n = 2 * 1024 * 1024 + 3;
  auto r = f.run("big-" + std::to_string(n));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, std::string(n, 'o'));
}

TEST(TranscriberRun, Failures) {
  Folder f;
  // No transcriber at that path.
  auto missing = zelk::run_whisper(f.dir / os::executable_name("nothing"), f.dir, "echo", "rec.wav", f.args(), "en", "");
  ASSERT_FALSE(missing);
  // The program started here is called "nothing", yet the text names the transcriber: the name in
  // the message is fixed and not taken from the path.
  EXPECT_TRUE(missing.error().starts_with("cannot run " + cli + ": ")) << missing.error();
  // The system's reason must follow the prefix.
  EXPECT_GT(missing.error().size(), ("cannot run " + cli + ": ").size());

  // The arguments file cannot be written: its folder is missing.
  auto unwritable = zelk::run_whisper(fake_whisper_path(), f.dir, "echo", "rec.wav", f.dir / "gone" / "x.args", "en", "");
  ASSERT_FALSE(unwritable);
  EXPECT_TRUE(unwritable.error().starts_with("cannot write whisper arguments: ")) << unwritable.error();

  // The audio file is looked up in the working folder, not in this process's folder.
  auto elsewhere = zelk::run_whisper(fake_whisper_path(), f.tmp.path(), "three-lines", "rec.wav", f.args(), "en", "");
  ASSERT_FALSE(elsewhere);
  EXPECT_TRUE(elsewhere.error().starts_with(cli + " failed (exit code: 90): ")) << elsewhere.error();
}

#ifndef _WIN32
TEST(TranscriberRun, ArgumentsFileNameNotUnicode) {
  Folder f;
  // These two bytes never occur in valid UTF-8, but Linux accepts them in a file name.
  const fs::path args = f.dir / "\xFF\xFE.args";
  zelk::TempFile guard(args);
  auto r = zelk::run_whisper(fake_whisper_path(), f.dir, "echo", "rec.wav", args, "en", "");
  EXPECT_EQ(r, std::unexpected(std::string("invalid arguments file name")));
  EXPECT_TRUE(fs::exists(args)) << "written before the name is checked; the guard removes it";
}
#endif

TEST(TempFileGuard, RemovesOnceAndIgnoresErrors) {
  TempDir tmp;
  const auto p = tmp.path() / "x.wav";
  write_file(p, "data");
  {
    zelk::TempFile a(p);
    // The move leaves a with an empty path and nothing to remove. At the end of the block b goes
    // first and deletes the file; a then does nothing, so the file is removed once.
    zelk::TempFile b(std::move(a));
    EXPECT_TRUE(a.path().empty());
    EXPECT_TRUE(fs::exists(p)) << "never touches the file before its end";
  }
  EXPECT_FALSE(fs::exists(p));
  { zelk::TempFile missing(tmp.path() / "never-created.args"); }  // no error, no file made
  EXPECT_FALSE(fs::exists(tmp.path() / "never-created.args"));
  write_file(tmp.path() / "full" / "f", "x");
  { zelk::TempFile folder(tmp.path() / "full"); }  // a folder that is not empty: the failure is ignored
  // The guard doesn't delete a folder's content, so a wrong path can't take a whole tree with it.
  EXPECT_TRUE(fs::exists(tmp.path() / "full" / "f"));
}
