/*
 * Takes the running recording out of its slot, ends it and passes its samples to
 * transcribe_recording. The stop message goes out before the join, which runs on the blocking pool
 * so that the coroutine's own thread does not wait for the recorder.
 */
#include "voice/stop_and_transcribe.hpp"

#include <memory>
#include <utility>

#include <fmt/format.h>

namespace zelk {

asio::awaitable<std::expected<Transcription, std::string>> stop_and_transcribe(
    shell::App& app, RecorderSlot& slot, std::string language, std::optional<std::string> prompt,
    std::optional<std::string> model, ResourceLookup resources) {
  using Out = std::expected<Transcription, std::string>;
  std::optional<ActiveRecorder> recorder;
  {
    auto lock = slot.lock();
    if (lock.broken()) co_return Out(std::unexpect, "recorder lock poisoned");
    // Emptying the slot under the lock gives the recorder to one caller; a second call at the same
    // moment finds nothing and answers "not recording".
    recorder = std::exchange(*lock, std::nullopt);
  }
  if (!recorder) co_return Out(std::unexpect, "not recording");
  recorder->stop();  // a recorder that stopped by itself receives nothing; that is fine

  // A named job (see run_blocking), copyable: it shares the recorder it joins.
  auto join = [r = std::make_shared<ActiveRecorder>(std::move(*recorder))] { return r->join(); };
  recorder.reset();
  auto joined = co_await app.runtime().run_blocking(join);
  // Three layers can fail, outermost first: the pool's job, the thread that ended without a
  // result, and the recorder with its own error text.
  if (!joined) co_return Out(std::unexpect, fmt::format("recorder task failed: {}", joined.error()));
  if (!*joined) co_return Out(std::unexpect, "recorder thread panicked");
  auto& result = **joined;
  if (!result) co_return Out(std::unexpect, result.error());
  co_return co_await transcribe_recording(app, std::move(*result), std::move(language), std::move(prompt),
                                          std::move(model), std::move(resources));
}

}  // namespace zelk
