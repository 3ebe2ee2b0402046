#pragma once
// Ending a push-to-talk recording: take it out of its slot, stop and join the recorder
// thread on the blocking pool, and transcribe what it recorded.
#include <expected>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "shell/app.hpp"
#include "voice/recorder.hpp"
#include "voice/transcribe.hpp"

namespace zelk {

asio::awaitable<std::expected<Transcription, std::string>> stop_and_transcribe(
    shell::App& app, RecorderSlot& slot, std::string language, std::optional<std::string> prompt,
    std::optional<std::string> model, ResourceLookup resources = {});

}  // namespace zelk
