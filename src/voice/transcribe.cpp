/*
 * Turns a recording into text with an external transcriber. The samples are first brought to mono
 * at the transcriber's rate; then language, model, resources and program are checked in that
 * order, and the first failure is the answer. Only after these checks is a WAV file written beside
 * the model, and run_whisper is called on the blocking pool. The temporary files belong to the
 * coroutine, so they outlast the run and go away on every exit.
 */
#include "voice/transcribe.hpp"

#include <array>
#include <chrono>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "os/files.hpp"
#include "os/lowercase.hpp"
#include "os/text.hpp"
#include "voice/audio_prep.hpp"
#include "voice/catalogue.hpp"
#include "voice/temp_file.hpp"
#include "voice/transcriber.hpp"

namespace zelk {

namespace {
constexpr std::array<std::string_view, 5> transcriber_languages{"en", "es", "fr", "de", "ru"};
}  // namespace

PreparedAudio prepare_audio(const Recording& recording) {
  PreparedAudio out;
  const auto mono = downmix_to_mono(recording.samples, recording.channels);
  out.samples = resample(mono, recording.sample_rate, transcriber_sample_rate);
  // Rounds down: 24,007 samples at 16,000 Hz give 1500 ms. The product is formed in 64 bits before
  // the division, so a long recording does not overflow it.
  out.audio_ms = std::uint64_t{out.samples.size()} * 1000 / transcriber_sample_rate;
  return out;
}

std::expected<std::string, std::string> transcriber_language(std::string_view language) {
  std::string lower = os::to_lower_unicode(language);
  for (auto code : transcriber_languages)
    if (lower == code) return lower;
  return std::unexpected(fmt::format("unsupported language '{}'", lower));
}

asio::awaitable<std::expected<Transcription, std::string>> transcribe_recording(
    shell::App& app, Recording recording, std::string language_arg, std::optional<std::string> prompt_arg,
    std::optional<std::string> model, ResourceLookup resources) {
  using Out = std::expected<Transcription, std::string>;
  // The length rule counts resampled values: 6,400 of them go on, while 6,399 give an empty text
  // as a success, even with an unsupported language.
  auto audio = prepare_audio(recording);
  recording.samples = {};
  // Under 400 ms there is nothing worth transcribing, and nothing else is checked.
  if (std::uint64_t{audio.samples.size()} * 1000 < std::uint64_t{transcriber_sample_rate} * min_transcribe_audio_ms)
    co_return Transcription{"", audio.audio_ms, 0};

  auto language = transcriber_language(language_arg);
  if (!language) co_return Out(std::unexpect, language.error());
  auto spec = model_spec(model);
  if (!spec) co_return Out(std::unexpect, spec.error());
  auto path = model_path(app, spec->get());
  if (!path) co_return Out(std::unexpect, path.error());
  if (!model_file_complete(*path, spec->get())) co_return Out(std::unexpect, "speech model is not downloaded yet");

  auto resource_dir = resources ? resources() : app.path().resource_dir();
  if (!resource_dir)
    co_return Out(std::unexpect, fmt::format("cannot locate app resources: {}", resource_dir.error()));
  const auto exe = *resource_dir / "whisper" / std::filesystem::path(std::string(whisper_cli_name()));
  // With an error code, status does not throw; a missing or unreadable path simply is not a
  // regular file and ends in the error below.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::status(exe, ec)))
    co_return Out(std::unexpect, fmt::format("{} not found at {} (run scripts/fetch-whisper and rebuild)",
                                             whisper_cli_name(), os::path_to_utf8_lossy(exe)));

  std::string prompt;
  // A prompt of white space alone trims to nothing and so counts as none: the built prompt takes
  // its place.
  if (prompt_arg) prompt = std::string(os::trim_unicode_white_space(*prompt_arg));
  if (prompt.empty()) prompt = build_prompt(*language, read_vocabulary(*resource_dir / "vorn-vocab.txt"));

  // The model's folder is also the transcriber's working directory, so the model, WAV and
  // arguments files can all be given by bare name.
  const auto work = path->parent_path();
  if (work.empty()) co_return Out(std::unexpect, "invalid model path");

  const std::string stem = temp_file_stem();
  const std::string wav_name = stem + ".wav";
  // Both guards exist before anything is written: every later way out removes both files.
  TempFile wav(work / wav_name);
  TempFile args(work / (stem + ".args"));

  if (auto written = write_wav(wav.path(), audio.samples); !written) co_return Out(std::unexpect, written.error());
  audio.samples = {};

  const std::string model_file(spec->get().file_name);
  // The measured time starts before the job is queued, so it includes any wait for a free pool
  // thread.
  const auto start = std::chrono::steady_clock::now();
  // A named job (see run_blocking).
  auto job = [exe, work, model_file, wav_name, args_path = args.path(), lang = *language, prompt] {
    return run_whisper(exe, work, model_file, wav_name, args_path, lang, prompt);
  };
  auto run = co_await app.runtime().run_blocking(job);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (!run) co_return Out(std::unexpect, fmt::format("transcription task failed: {}", run.error()));
  if (!*run) co_return Out(std::unexpect, run->error());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  co_return Transcription{std::move(**run), audio.audio_ms, static_cast<std::uint64_t>(ms < 0 ? 0 : ms)};
}

}  // namespace zelk
