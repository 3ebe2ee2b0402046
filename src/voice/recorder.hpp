#pragma once
// Push-to-talk capture: a recorder thread "voice-recorder" that opens the default
// microphone in its own format and keeps the first 15 s of its samples as floats.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "shell/guarded.hpp"
#include "voice/recording.hpp"

namespace zelk {

inline constexpr std::chrono::milliseconds recorder_start_timeout{10'000};
inline constexpr std::chrono::milliseconds recorder_max_duration{45'000};
inline constexpr std::uint32_t recorder_buffer_seconds = 15;

// How a recording starts and ends. The command uses the defaults; tests shorten the
// waits and hold the device's opening back.
struct RecorderSettings {
  std::chrono::milliseconds start_timeout = recorder_start_timeout;
  std::chrono::milliseconds max_duration = recorder_max_duration;
  std::function<void()> before_open;  // runs on the recorder thread before the device is asked for
};

struct StopChannel;
struct RecorderOutcome;

// One recording: the sending end of its stop channel and its thread. Dropping it closes
// the stop channel (the recording ends) and lets the thread run to its end unjoined.
class ActiveRecorder {
 public:
  ActiveRecorder(ActiveRecorder&&) noexcept;
  ActiveRecorder& operator=(ActiveRecorder&&) noexcept;
  ActiveRecorder(const ActiveRecorder&) = delete;
  ActiveRecorder& operator=(const ActiveRecorder&) = delete;
  ~ActiveRecorder();

  // Sends one stop message; false when the thread has ended and nobody receives it.
  bool stop();
  // The thread has ended and its result waits to be taken.
  bool finished() const;
  // Waits for the thread's end and takes its result; nothing when the thread ended by
  // an exception.
  std::optional<RecorderResult> join();

  struct Started;
  // Starts the thread "voice-recorder"; the error is the system's text.
  static std::expected<Started, std::string> launch(const RecorderSettings& settings);

 private:
  ActiveRecorder(std::shared_ptr<StopChannel> stop, std::shared_ptr<RecorderOutcome> outcome,
                 std::thread thread);
  void release();

  std::shared_ptr<StopChannel> stop_;
  std::shared_ptr<RecorderOutcome> outcome_;
  std::thread thread_;
};

using RecorderSlot = shell::Guarded<std::optional<ActiveRecorder>>;

// Starts a recording into `slot` and answers once the microphone runs (or failed to).
std::expected<void, std::string> start_recording(RecorderSlot& slot,
                                                 const RecorderSettings& settings = {});

// --- the steps, for tests ---

// The number of values kept: rate x channels x 15, in 64-bit arithmetic.
std::uint64_t recorder_capacity(std::uint32_t sample_rate, std::uint16_t channels);

// Appends the samples converted to floats while `out` holds fewer than `limit` values;
// the rest of the slice is dropped.
void append_converted(std::vector<float>& out, std::size_t limit, std::span<const std::uint8_t> in);
void append_converted(std::vector<float>& out, std::size_t limit, std::span<const std::int16_t> in);
void append_converted(std::vector<float>& out, std::size_t limit, std::span<const std::uint16_t> in);
void append_converted(std::vector<float>& out, std::size_t limit, std::span<const std::int32_t> in);
void append_converted(std::vector<float>& out, std::size_t limit, std::span<const float> in);
void append_converted(std::vector<float>& out, std::size_t limit, std::span<const double> in);

}  // namespace zelk
