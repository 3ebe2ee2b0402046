#pragma once
// One run of the command-line transcriber on a prepared WAV file, and the prompt that
// guides its vocabulary.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

// The transcriber's file name on this platform ("whisper-cli.exe" or "whisper-cli");
// error texts name it so.
std::string_view whisper_cli_name();

// The vocabulary terms of the file, joined with single blanks; empty when the file
// cannot be read or is not UTF-8. Never fails.
std::string read_vocabulary(const std::filesystem::path& path);

// The example sentence of the language (empty for an unknown code) and the vocabulary,
// each trimmed, the non-empty ones joined with one blank.
std::string build_prompt(std::string_view language, std::string_view vocabulary);

// Writes the arguments file, runs the transcriber in `working_dir` with "@" and that
// file's name, waits for its end (no time limit) and gives the transcript or an error
// text. `model_file` and `wav_file` are names relative to `working_dir`. Removes no file.
std::expected<std::string, std::string> run_whisper(const std::filesystem::path& exe,
                                                    const std::filesystem::path& working_dir,
                                                    std::string_view model_file,
                                                    std::string_view wav_file,
                                                    const std::filesystem::path& args_path,
                                                    std::string_view language,
                                                    std::string_view prompt);

// --- the steps of a run, for tests ---

// Half the processors, at most 8; fewer than 3 (or unknown) gives 2.
unsigned whisper_thread_count(std::optional<unsigned> processors);

// The transcriber's arguments in order; "--prompt" only for a prompt with non-blank
// content, its CR and LF characters each replaced by a blank.
std::vector<std::string> whisper_arguments(std::string_view model_file, std::string_view wav_file,
                                           std::string_view language, unsigned threads,
                                           std::string_view prompt);

// The next line of `rest` that is neither blank nor "[BLANK_AUDIO]" after trimming,
// trimmed; `rest` moves past it. Nothing at the end.
std::optional<std::string_view> next_transcript_line(std::string_view& rest);

// What the transcriber's exit code and output streams mean.
std::expected<std::string, std::string> whisper_outcome(std::uint32_t exit_code,
                                                        std::string_view out,
                                                        std::string_view err);

}  // namespace zelk
