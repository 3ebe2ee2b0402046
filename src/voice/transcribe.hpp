#pragma once
// Turning a finished recording into text: the 400 ms rule, the language and model
// checks, a temporary WAV file in the models folder and the transcriber run.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "shell/record.hpp"
#include "shell/app.hpp"
#include "voice/recording.hpp"

namespace zelk {

struct Transcription {
  std::string text;
  std::uint64_t audio_ms = 0;
  std::uint64_t transcribe_ms = 0;  // 0 when the transcriber did not run
};
SHELL_RECORD(Transcription, text, audio_ms, transcribe_ms)

// Where the transcriber and the vocabulary lie; by default the shell's resource folder.
using ResourceLookup = std::function<std::expected<std::filesystem::path, std::string>()>;

struct PreparedAudio {
  std::vector<float> samples;  // 16,000 Hz mono
  std::uint64_t audio_ms = 0;
};

// Down-mix and resampling of a recording, and its length in whole milliseconds.
PreparedAudio prepare_audio(const Recording& recording);

// The language code in lower case when it is one the transcriber is given;
// "unsupported language '{language}'" otherwise.
std::expected<std::string, std::string> transcriber_language(std::string_view language);

// Everything after the recorder's join. The transcriber runs on the blocking pool.
asio::awaitable<std::expected<Transcription, std::string>> transcribe_recording(
    shell::App& app, Recording recording, std::string language, std::optional<std::string> prompt,
    std::optional<std::string> model, ResourceLookup resources = {});

}  // namespace zelk
