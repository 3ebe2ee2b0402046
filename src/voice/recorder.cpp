/*
 * Records the default microphone on a thread of its own, and keeps at most one recording per slot.
 * start_recording launches the thread and waits for its reply that the device runs or why it does
 * not; only a running recorder is put into the slot. The owner then ends it with stop() and
 * collects the samples with join(). Owner and thread share a stop channel and an outcome through
 * shared pointers, so either side may go away first. Audio callbacks append to a buffer of fixed
 * capacity, which the thread empties after the stream is gone.
 */
#include "voice/recorder.hpp"

#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "os/audio_capture.hpp"
#include "os/thread_name.hpp"

namespace zelk {

// An unbounded channel of empty messages with one receiver. One message, or the end of
// every sender, ends the receiver's wait.
struct StopChannel {
  // Guards all the fields below.
  std::mutex mutex;
  std::condition_variable changed;
  // The receiver never takes a message off, so a stop sent while the device is still opening ends
  // the later wait at once.
  std::size_t messages = 0;
  bool sender_open = true;
  // Lets stop() tell its caller that the thread no longer listens.
  bool receiver_open = true;
};

// The thread's result, taken by whoever joins it.
struct RecorderOutcome {
  std::optional<RecorderResult> result;  // nothing: the thread ended by an exception
  // Set after `result` is written, so whoever reads true may rely on the result being there.
  std::atomic<bool> done{false};
};

// The future throws std::future_error when the thread ended without replying.
struct ActiveRecorder::Started {
  ActiveRecorder recorder;
  std::future<std::optional<std::string>> ready;  // nothing: the microphone runs
};

namespace {

using ReadyReply = std::promise<std::optional<std::string>>;

// The thread's end of the channel. Moving it leaves a null channel behind, so destroying the
// moved-from object does not close the end that is in use.
class StopReceiver {
 public:
  explicit StopReceiver(std::shared_ptr<StopChannel> channel) : channel_(std::move(channel)) {}
  StopReceiver(StopReceiver&&) = default;
  ~StopReceiver() { close(); }
  void close() {
    if (!channel_) return;
    std::lock_guard lock(channel_->mutex);
    channel_->receiver_open = false;
  }
  // Returns on a message, when every sender has gone, or after `limit`.
  void wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(channel_->mutex);
    // The condition is tested before the first sleep and after each wake-up, so an earlier message
    // is not missed and a spurious wake-up does not end the recording.
    channel_->changed.wait_for(lock, limit,
                               [&] { return channel_->messages > 0 || !channel_->sender_open; });
  }

 private:
  std::shared_ptr<StopChannel> channel_;
};

template <class T>
void append_scaled(std::vector<float>& out, std::size_t limit, std::span<const T> in, auto convert) {
  // Once the buffer is full, later audio is dropped and what was recorded first is kept.
  if (out.size() >= limit) return;
  // With a limit of 10 and 8 samples held, a slice of 5 adds its first 2.
  const std::size_t k = std::min(limit - out.size(), in.size());
  const std::size_t at = out.size();
  out.resize(at + k);  // within the reserved capacity: no allocation
  float* dst = out.data() + at;
  for (std::size_t i = 0; i < k; ++i) dst[i] = convert(in[i]);
}

using SampleBuffer = shell::Guarded<std::vector<float>>;
using StreamErrorSlot = shell::Guarded<std::optional<std::string>>;

// The callback shares ownership of the buffer, and T selects the append_converted overload for the
// device's format.
template <class T>
os::CaptureDataCallback on_audio_input(std::shared_ptr<SampleBuffer> buffer, std::size_t limit) {
  return std::function<void(std::span<const T>)>(
      [buffer = std::move(buffer), limit](std::span<const T> slice) {
        auto lock = buffer->lock();
        if (lock.broken()) return;
        append_converted(*lock, limit, slice);
      });
}

// Turns the format known at run time into a callback of the matching type; nothing means that the
// format has no conversion here.
std::optional<os::CaptureDataCallback> data_callback(os::SampleFormat format,
                                                     std::shared_ptr<SampleBuffer> buffer,
                                                     std::size_t limit) {
  switch (format) {
    case os::SampleFormat::u8: return on_audio_input<std::uint8_t>(std::move(buffer), limit);
    case os::SampleFormat::i16: return on_audio_input<std::int16_t>(std::move(buffer), limit);
    case os::SampleFormat::u16: return on_audio_input<std::uint16_t>(std::move(buffer), limit);
    case os::SampleFormat::i32: return on_audio_input<std::int32_t>(std::move(buffer), limit);
    case os::SampleFormat::f32: return on_audio_input<float>(std::move(buffer), limit);
    case os::SampleFormat::f64: return on_audio_input<double>(std::move(buffer), limit);
    default: return std::nullopt;
  }
}

// A later error replaces an earlier one, so the slot holds the latest.
os::CaptureErrorCallback on_stream_error(std::shared_ptr<StreamErrorSlot> slot) {
  return [slot = std::move(slot)](std::string text) {
    auto lock = slot->lock();
    if (lock.broken()) return;
    *lock = std::move(text);
  };
}

// Everything from asking for the device to the started stream; an error is the text
// that the command answers. The device is released when this returns.
std::expected<os::CaptureStream, std::string> open_microphone(const RecorderSettings& settings,
                                                              Recording& shape,
                                                              std::shared_ptr<SampleBuffer>& buffer,
                                                              std::size_t& limit,
                                                              std::shared_ptr<StreamErrorSlot>& errors) {
  // The hook runs on the recorder thread, so time spent in it counts against start_timeout.
  if (settings.before_open) settings.before_open();
  auto device = os::default_capture_device();
  if (!device)
    return std::unexpected(fmt::format("no microphone found (check {})", os::sound_settings_name()));
  auto format = device->default_format();
  if (!format) return std::unexpected("cannot read microphone config: " + format.error());

  shape.sample_rate = format->sample_rate;
  shape.channels = format->channels;
  limit = static_cast<std::size_t>(recorder_capacity(format->sample_rate, format->channels));
  buffer = std::make_shared<SampleBuffer>();
  // Reserved before the stream exists, so the audio callbacks do not have to allocate. The limit
  // counts single values of all channels, not frames.
  if (limit > 0) buffer->lock()->reserve(limit);
  errors = std::make_shared<StreamErrorSlot>();

  auto on_data = data_callback(format->format, buffer, limit);
  if (!on_data)
    return std::unexpected(fmt::format("unsupported microphone sample format {}",
                                       os::sample_format_name(format->format)));
  auto stream = device->build_stream(*format, std::move(*on_data), on_stream_error(errors));
  if (!stream) return std::unexpected("cannot open microphone: " + stream.error());
  if (auto started = stream->start(); !started)
    return std::unexpected("cannot start microphone: " + started.error());  // the stream is dropped here
  return std::move(*stream);
}

// Replies through `ready` exactly once, on failure or after the stream has started. An open error
// goes out twice: as the reply for the waiting start_recording, and as the thread's result.
RecorderResult record_microphone(StopReceiver& stop, ReadyReply& ready, const RecorderSettings& settings) {
  Recording recording;
  std::shared_ptr<SampleBuffer> buffer;
  std::shared_ptr<StreamErrorSlot> errors;
  std::size_t limit = 0;
  auto stream = open_microphone(settings, recording, buffer, limit, errors);
  if (!stream) {
    ready.set_value(stream.error());
    return std::unexpected(stream.error());
  }
  ready.set_value(std::nullopt);  // nobody may wait any more; that is fine

  // A stop message, a dropped recorder and the time limit all continue the same way, with the
  // audio recorded so far.
  stop.wait_for(settings.max_duration);
  { auto dropped = std::move(*stream); }  // capture stops; no callback runs after this

  {
    auto lock = buffer->lock();
    if (lock.broken()) return std::unexpected("audio buffer lock poisoned");
    // Moves the samples out without copying them and leaves an empty buffer.
    recording.samples = std::exchange(*lock, {});
  }
  // A stream error counts only when nothing was recorded; otherwise the samples are returned
  // despite it. No samples and no error gives an empty recording, not a failure.
  if (recording.samples.empty()) {
    auto lock = errors->lock();
    if (!lock.broken() && lock->has_value()) return std::unexpected("microphone error: " + **lock);
  }
  return recording;
}

}  // namespace

std::uint64_t recorder_capacity(std::uint32_t sample_rate, std::uint16_t channels) {
  // The first factor is widened so that the whole product is computed in 64 bits. 48000 Hz in
  // stereo needs 96000 values for each second of buffer.
  return std::uint64_t{sample_rate} * channels * recorder_buffer_seconds;
}

// Unsigned formats have silence in the middle of their range: here 0 becomes -1, 128 becomes 0 and
// 255 becomes 0.9921875.
void append_converted(std::vector<float>& out, std::size_t limit, std::span<const std::uint8_t> in) {
  append_scaled(out, limit, in, [](std::uint8_t x) { return float(int(x) - 128) * 0x1p-7f; });
}
// -32768 becomes exactly -1, while 32767 stays just below 1.
void append_converted(std::vector<float>& out, std::size_t limit, std::span<const std::int16_t> in) {
  append_scaled(out, limit, in, [](std::int16_t x) { return float(x) * 0x1p-15f; });
}
void append_converted(std::vector<float>& out, std::size_t limit, std::span<const std::uint16_t> in) {
  append_scaled(out, limit, in, [](std::uint16_t x) { return float(int(x) - 32768) * 0x1p-15f; });
}
// A float keeps 24 significant bits, so the lowest bits of large values are rounded away and the
// largest input becomes exactly 1.
void append_converted(std::vector<float>& out, std::size_t limit, std::span<const std::int32_t> in) {
  append_scaled(out, limit, in, [](std::int32_t x) { return static_cast<float>(x) * 0x1p-31f; });
}
// Values outside -1..1 pass unchanged; pcm16 limits them when the WAV data is made.
void append_converted(std::vector<float>& out, std::size_t limit, std::span<const float> in) {
  append_scaled(out, limit, in, [](float x) { return x; });
}
void append_converted(std::vector<float>& out, std::size_t limit, std::span<const double> in) {
  append_scaled(out, limit, in, [](double x) { return static_cast<float>(x); });
}

ActiveRecorder::ActiveRecorder(std::shared_ptr<StopChannel> stop, std::shared_ptr<RecorderOutcome> outcome,
                               std::thread thread)
    : stop_(std::move(stop)), outcome_(std::move(outcome)), thread_(std::move(thread)) {}

ActiveRecorder::ActiveRecorder(ActiveRecorder&& other) noexcept
    : stop_(std::move(other.stop_)), outcome_(std::move(other.outcome_)), thread_(std::move(other.thread_)) {}

ActiveRecorder& ActiveRecorder::operator=(ActiveRecorder&& other) noexcept {
  if (this != &other) {
    // Lets go of the old thread first, because assigning to a std::thread that is still joinable
    // ends the program.
    release();
    stop_ = std::move(other.stop_);
    outcome_ = std::move(other.outcome_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

ActiveRecorder::~ActiveRecorder() { release(); }

// Never waits for the thread. Closing the sender ends its wait, and the detached thread finishes
// alone on its shared channel and outcome; its result is lost. On a moved-from recorder this does
// nothing.
void ActiveRecorder::release() {
  if (stop_) {
    {
      std::lock_guard lock(stop_->mutex);
      stop_->sender_open = false;
    }
    stop_->changed.notify_all();
    stop_.reset();
  }
  // After join() there is nothing to detach; a thread still joinable at destruction would end the
  // program.
  if (thread_.joinable()) thread_.detach();
}

// True means that the message was left, not that the recording has ended; join() waits for that.
// Calling it again merely adds to the count.
bool ActiveRecorder::stop() {
  if (!stop_) return false;
  {
    std::lock_guard lock(stop_->mutex);
    if (!stop_->receiver_open) return false;
    ++stop_->messages;
  }
  stop_->changed.notify_all();
  return true;
}

bool ActiveRecorder::finished() const { return outcome_ && outcome_->done.load(std::memory_order_acquire); }

// Sends no stop itself, so without stop() it can block until max_duration has passed. The result
// is handed out once: a second call gives nothing, as does a thread that ended by an exception.
std::optional<RecorderResult> ActiveRecorder::join() {
  if (thread_.joinable()) thread_.join();
  if (!outcome_) return std::nullopt;
  return std::exchange(outcome_->result, std::nullopt);
}

std::expected<ActiveRecorder::Started, std::string> ActiveRecorder::launch(const RecorderSettings& settings) {
  auto channel = std::make_shared<StopChannel>();
  auto outcome = std::make_shared<RecorderOutcome>();
  ReadyReply ready;
  auto ready_reply = ready.get_future();
  std::thread thread;
  try {
    // The settings are copied, because the thread can outlive the caller's object when the start
    // times out.
    thread = std::thread([receiver = StopReceiver(channel), ready = std::move(ready), outcome, settings]() mutable {
      os::set_current_thread_name("voice-recorder");
      try {
        outcome->result = record_microphone(receiver, ready, settings);
      } catch (...) {
        // An exception that left the thread function would end the program. One thrown before the
        // reply also leaves the promise unfulfilled, which start_recording sees as a missing
        // reply.
        outcome->result.reset();
      }
      receiver.close();  // a stop sent from now on finds nobody
      // Comes last, so finished() turns true only after the result is stored and the receiver is
      // closed.
      outcome->done.store(true, std::memory_order_release);
    });
  } catch (const std::system_error& e) {
    return std::unexpected("cannot start recorder thread: " + e.code().message());
  }
  return Started{ActiveRecorder(std::move(channel), std::move(outcome), std::move(thread)),
                 std::move(ready_reply)};
}

std::expected<void, std::string> start_recording(RecorderSlot& slot, const RecorderSettings& settings) {
  // Held until the microphone has replied or the wait has timed out, so two starts cannot both
  // find the slot empty; anyone else who needs the slot waits that long.
  auto lock = slot.lock();
  if (lock.broken()) return std::unexpected("recorder lock poisoned");
  if (lock->has_value()) {
    if (!(*lock)->finished()) return std::unexpected("already recording");
    lock->reset();  // an unstopped recording that ended by itself: its result is discarded
  }

  auto started = ActiveRecorder::launch(settings);
  if (!started) return std::unexpected(started.error());
  auto& [recorder, ready] = *started;

  // The ready reply: nothing when none came in time or the thread ended without one.
  std::optional<std::optional<std::string>> reply;
  if (ready.wait_for(settings.start_timeout) == std::future_status::ready) {
    try {
      reply = ready.get();
    } catch (const std::future_error&) {
    }
  }
  if (!reply) {
    // The thread finds the stop message once the device opens, and ends.
    recorder.stop();
    // Leaving here destroys the local recorder, which detaches the thread instead of waiting for a
    // device that may still be opening. The slot stays empty, so another start may be tried.
    return std::unexpected("microphone did not start in time");
  }
  if (*reply) {
    recorder.join();  // it ends right after its reply
    return std::unexpected(**reply);
  }
  *lock = std::move(recorder);
  return {};
}

}  // namespace zelk
