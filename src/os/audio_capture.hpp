#pragma once
// Microphone capture: the default capture device, its own format, and capture streams
// that call back on the capture library's thread. PulseAudio on Linux (no other
// backend), WASAPI in shared mode on Windows.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace os {

enum class SampleFormat : std::uint8_t { unknown, u8, i16, u16, i24, i32, f32, f64 };

// The short name of a format: "U8", "I16", "U16", "I24", "I32", "F32", "F64", "unknown".
std::string_view sample_format_name(SampleFormat format);

struct CaptureFormat {
  std::uint32_t sample_rate = 0;  // Hz
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::unknown;
};

// The data callback of a stream, one form per sample format it can deliver. The form
// chosen is the stream's sample format. It receives interleaved samples.
using CaptureDataCallback =
    std::variant<std::function<void(std::span<const std::uint8_t>)>,
                 std::function<void(std::span<const std::int16_t>)>,
                 std::function<void(std::span<const std::uint16_t>)>,
                 std::function<void(std::span<const std::int32_t>)>,
                 std::function<void(std::span<const float>)>,
                 std::function<void(std::span<const double>)>>;

// Called with a display text when capture fails while the stream runs.
using CaptureErrorCallback = std::function<void(std::string)>;

// A running (or ready) capture stream. Dropping it stops capture and joins the
// library's capture thread: once the destructor has returned, no callback runs.
class CaptureStream {
 public:
  CaptureStream(CaptureStream&&) noexcept;
  CaptureStream& operator=(CaptureStream&&) noexcept;
  CaptureStream(const CaptureStream&) = delete;
  CaptureStream& operator=(const CaptureStream&) = delete;
  ~CaptureStream();

  // Starts capture; the error is the library's display text.
  std::expected<void, std::string> start();

  struct Impl;

 private:
  explicit CaptureStream(std::unique_ptr<Impl> impl);
  friend class CaptureDevice;
  std::unique_ptr<Impl> impl_;
};

// One capture device. Releasing it does not affect streams built on it.
class CaptureDevice {
 public:
  // The device's own capture format (on Windows its shared-mode mix format); the
  // error is the library's display text.
  std::expected<CaptureFormat, std::string> default_format() const;

  // A capture stream of this device with `channels` and `sample_rate` of `config`, the
  // library's default buffer size, and the sample format of `on_data`'s form (the
  // `format` field of `config` is not used). The error is the library's display text.
  std::expected<CaptureStream, std::string> build_stream(const CaptureFormat& config,
                                                         CaptureDataCallback on_data,
                                                         CaptureErrorCallback on_error) const;

  // The device's name as the system shows it.
  std::string name() const;

  struct Impl;

 private:
  explicit CaptureDevice(std::shared_ptr<const Impl> impl);
  friend std::optional<CaptureDevice> default_capture_device();
  std::shared_ptr<const Impl> impl_;
};

// The system's default capture device, or nothing when there is none (or the audio
// service cannot be reached). On Linux a monitor of an output is not a microphone.
std::optional<CaptureDevice> default_capture_device();

// The number of capture devices (active capture endpoints on Windows; PulseAudio
// sources that are not monitors of an output on Linux), or nothing when the audio
// service cannot be asked.
std::optional<std::size_t> count_capture_devices();

// Where the user turns to when no microphone is found: "Windows sound settings" on
// Windows, "system sound settings" elsewhere.
std::string_view sound_settings_name();

// Opens the default capture device in its own format with a data callback that drops
// the samples, and starts it: for a short probe that makes the system ask the user for
// microphone access. Drop the stream to end it. The error says what failed.
std::expected<CaptureStream, std::string> open_default_capture_probe();

}  // namespace os
