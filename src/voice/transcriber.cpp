/*
 * Builds the prompt for the whisper command-line program, runs it once and turns its exit code and
 * output into a transcript or an error text. run_whisper writes the arguments to a file, one per
 * line, starts the program with that file's name and hands the result to whisper_outcome. Lines
 * and terms are handled as views into a larger text, so that text has to live until join has
 * copied them.
 */
#include "voice/transcriber.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "os/files.hpp"
#include "os/process.hpp"
#include "os/text.hpp"

namespace zelk {

namespace {

// Compared in this order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> example_sentences{{
    {"es", "Me atacan dos cazas, ahora son tres, necesito ayuda ya. Estoy cerca de la estación, venid rápido."},
    {"en", "Two fighters are attacking me, now there are three, I need help now. I'm near the station, come quickly."},
    {"fr", "Deux chasseurs m'attaquent, maintenant ils sont trois, j'ai besoin d'aide tout de suite. Je suis près de "
           "la station, venez vite."},
    {"de", "Zwei Jäger greifen mich an, jetzt sind es drei, ich brauche sofort Hilfe. Ich bin in der Nähe der "
           "Station, kommt schnell."},
    {"ru", "Меня атакуют два истребителя, теперь их три, нужна помощь срочно. Я рядом со станцией, летите "
           "быстрее."},
}};

// The exit code Windows gives a process whose needed DLL was not found at start.
constexpr std::uint32_t dll_not_found = 0xC0000135u;

// The next line of `rest`: up to the next LF, without a CR just before it. A last line
// without LF counts; nothing once `rest` is empty.
std::optional<std::string_view> next_line(std::string_view& rest) {
  if (rest.empty()) return std::nullopt;
  auto lf = rest.find('\n');
  std::string_view line = rest.substr(0, lf);
  // Without an LF the whole rest is consumed, so a loop over next_line comes to an end. "a\r\nb"
  // gives "a", then "b", then nothing.
  rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  // A CR is dropped only as part of a CR LF pair; one at the end of an unterminated last line
  // stays.
  if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::string join(const std::vector<std::string_view>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string status_text(std::uint32_t code) {
  // Codes with the top bit set are shown in hex, the usual form of Windows status codes:
  // 0xC0000005 reads "exit code: 0xc0000005", while 1 reads "exit code: 1".
  if (code & 0x80000000u) return fmt::format("exit code: 0x{:x}", code);
  return fmt::format("exit code: {}", code);
}

}  // namespace

std::string_view whisper_cli_name() {
  // Static because the returned view points into this string and has to stay valid after the call.
  static const std::string name = os::executable_name("whisper-cli");
  return name;
}

std::string read_vocabulary(const std::filesystem::path& path) {
  auto bytes = os::read_file(path);
  if (!bytes || !os::is_valid_utf8(*bytes)) return {};
  std::string_view rest = *bytes;
  std::vector<std::string_view> terms;
  while (auto line = next_line(rest)) {
    auto term = os::trim_unicode_white_space(*line);
    // Trimming comes first, so an indented "#" line is skipped too. A "#" later in a line belongs
    // to the term.
    if (term.empty() || term.front() == '#') continue;
    terms.push_back(term);
  }
  return join(terms, " ");
}

std::string build_prompt(std::string_view language, std::string_view vocabulary) {
  std::string_view sentence;
  for (const auto& [code, text] : example_sentences)
    if (code == language) {
      sentence = text;
      break;
    }
  std::vector<std::string_view> parts;
  for (auto part : {os::trim_unicode_white_space(sentence), os::trim_unicode_white_space(vocabulary)})
    if (!part.empty()) parts.push_back(part);
  return join(parts, " ");
}

unsigned whisper_thread_count(std::optional<unsigned> processors) {
  if (!processors) return 2;
  // Integer halves: 5 processors give 2, 6 give 3, 12 give 6, and 16 or more give 8. One processor
  // would give 0 and is raised to 2 below.
  const unsigned half = std::min(*processors / 2, 8u);
  return half < 3 ? 2 : half;
}

std::vector<std::string> whisper_arguments(std::string_view model_file, std::string_view wav_file,
                                           std::string_view language, unsigned threads,
                                           std::string_view prompt) {
  std::vector<std::string> args{"-m", std::string(model_file), "-f", std::string(wav_file),
                                "-l", std::string(language), "-t", std::to_string(threads),
                                "-nt", "-np"};
  std::string one_line(prompt);
  // The arguments file holds one argument per line, so a line break left in the prompt would split
  // it into several arguments.
  std::replace_if(one_line.begin(), one_line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  if (!os::trim_unicode_white_space(one_line).empty()) {
    args.emplace_back("--prompt");
    args.push_back(std::move(one_line));
  }
  return args;
}

std::optional<std::string_view> next_transcript_line(std::string_view& rest) {
  while (auto line = next_line(rest)) {
    auto text = os::trim_unicode_white_space(*line);
    if (!text.empty() && text != "[BLANK_AUDIO]") return text;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> whisper_outcome(std::uint32_t exit_code, std::string_view out,
                                                        std::string_view err) {
  // Tested ahead of the general failure branch, which would report only the number and whatever
  // reached the error stream, not the remedy.
  if (exit_code == dll_not_found)
    return std::unexpected(fmt::format(
        "{} could not start: a DLL is missing (install the Microsoft Visual C++ Redistributable x64)",
        whisper_cli_name()));
  if (exit_code == 0) {
    // Invalid UTF-8 is replaced rather than refused, so a damaged byte does not cost the whole
    // transcript.
    const std::string text = os::utf8_lossy(out);
    std::string_view rest = text;
    std::vector<std::string_view> lines;
    while (auto line = next_transcript_line(rest)) lines.push_back(*line);
    return join(lines, " ");
  }
  const std::string text = os::utf8_lossy(err);
  std::string_view rest = text;
  std::vector<std::string_view> lines;
  // Blank lines are left out before counting, so they do not use up the three places kept below.
  // The kept lines are not trimmed.
  while (auto line = next_line(rest))
    if (!os::trim_unicode_white_space(*line).empty()) lines.push_back(*line);
  // Keeps the end of the error output: from lines a, b, c, d, e the message shows "c | d | e".
  if (lines.size() > 3) lines.erase(lines.begin(), lines.end() - 3);
  return std::unexpected(fmt::format("{} failed ({}): {}", whisper_cli_name(), status_text(exit_code), join(lines, " | ")));
}

std::expected<std::string, std::string> run_whisper(const std::filesystem::path& exe,
                                                    const std::filesystem::path& working_dir,
                                                    std::string_view model_file,
                                                    std::string_view wav_file,
                                                    const std::filesystem::path& args_path,
                                                    std::string_view language,
                                                    std::string_view prompt) {
  const auto args = whisper_arguments(model_file, wav_file, language,
                                      whisper_thread_count(os::available_processors()), prompt);
  std::string file_text;
  // The line break goes between arguments, with none after the last, so the file does not end in
  // an empty line.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) file_text += '\n';
    file_text += args[i];
  }
  // Written before the name is checked, so the file can exist even when this function fails;
  // removing it is the caller's task.
  if (auto written = os::write_file(args_path, file_text); !written)
    return std::unexpected(fmt::format("cannot write whisper arguments: {}", written.error()));

  const auto name = args_path.filename();
  const auto name_text = name.empty() ? std::nullopt : os::path_to_utf8(name);
  if (!name_text || name_text->empty()) return std::unexpected("invalid arguments file name");

  // Only the file name is passed, which the program looks up in its working directory; args_path
  // therefore has to lie directly in working_dir.
  const std::array<std::string, 1> argv{"@" + *name_text};
  auto run = os::run_process(exe, argv, working_dir);
  // This error means the program gave no exit code at all; a run that ended badly is judged by
  // whisper_outcome.
  if (!run) return std::unexpected(fmt::format("cannot run {}: {}", whisper_cli_name(), run.error()));
  return whisper_outcome(run->exit_code, run->out, run->err);
}

}  // namespace zelk
