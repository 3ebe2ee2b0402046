// Capture through miniaudio, the same on every platform; audio_capture_<os>.cpp picks the
// backend and says which devices are microphones.
#include "os/audio_capture.hpp"

#include <atomic>
#include <type_traits>
#include <utility>

#include "os/audio_capture_backend.hpp"
#include "os/thread_name.hpp"

namespace os {
namespace {

struct Context {
  ma_context context{};
  bool ready = false;
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context() {
    if (ready) ma_context_uninit(&context);
  }
};

std::shared_ptr<Context> open_context() {
  auto c = std::make_shared<Context>();
  ma_backend backend = audio_backend::backend();
  ma_context_config config = ma_context_config_init();
  if (ma_context_init(&backend, 1, &config, &c->context) != MA_SUCCESS) return nullptr;
  c->ready = true;
  return c;
}

std::string describe(ma_result result) { return ma_result_description(result); }

SampleFormat from_library(ma_format format) {
  switch (format) {
    case ma_format_u8: return SampleFormat::u8;
    case ma_format_s16: return SampleFormat::i16;
    case ma_format_s24: return SampleFormat::i24;
    case ma_format_s32: return SampleFormat::i32;
    case ma_format_f32: return SampleFormat::f32;
    default: return SampleFormat::unknown;
  }
}

// The library's format for each data callback form, in the variant's order; the library
// has no unsigned 16-bit or 64-bit float capture.
constexpr ma_format form_formats[] = {ma_format_u8,      ma_format_s16, ma_format_unknown,
                                      ma_format_s32,     ma_format_f32, ma_format_unknown};
template <class Fn>
struct SliceOf;
template <class T>
struct SliceOf<std::function<void(std::span<const T>)>> {
  using type = T;
};

static_assert(std::size(form_formats) == std::variant_size_v<CaptureDataCallback>);

}  // namespace

std::string_view sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::u8: return "U8";
    case SampleFormat::i16: return "I16";
    case SampleFormat::u16: return "U16";
    case SampleFormat::i24: return "I24";
    case SampleFormat::i32: return "I32";
    case SampleFormat::f32: return "F32";
    case SampleFormat::f64: return "F64";
    case SampleFormat::unknown: break;
  }
  return "unknown";
}

struct CaptureDevice::Impl {
  std::shared_ptr<Context> context;
  ma_device_id id{};
  std::string name;
  std::optional<CaptureFormat> format;
};

struct CaptureStream::Impl {
  std::shared_ptr<Context> context;  // outlives the device below
  ma_device device{};
  bool ready = false;
  std::uint32_t channels = 0;
  CaptureDataCallback on_data;
  CaptureErrorCallback on_error;
  std::atomic<bool> closing{false};

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    closing.store(true);
    if (!ready) return;
    // Stopping first wakes the capture thread's wait in the backend. Without it, the
    // uninit's join waits for that wait to end by itself, which it never does once the
    // sound server has gone away.
    ma_device_stop(&device);
    ma_device_uninit(&device);  // joins the library's capture thread
  }

  static void on_frames(ma_device* device, void*, const void* input, ma_uint32 frames) {
    auto* self = static_cast<Impl*>(device->pUserData);
    thread_local bool named = false;
    if (!named) {
      set_current_thread_name("audio-capture");
      named = true;
    }
    if (!input || frames == 0) return;
    const std::size_t count = std::size_t{frames} * self->channels;
    std::visit(
        [&](auto& fn) {
          using T = typename SliceOf<std::remove_cvref_t<decltype(fn)>>::type;
          if (fn) fn(std::span<const T>(static_cast<const T*>(input), count));
        },
        self->on_data);
  }

  static void on_notification(const ma_device_notification* notification) {
    auto* self = static_cast<Impl*>(notification->pDevice->pUserData);
    if (notification->type == ma_device_notification_type_stopped && !self->closing.load() &&
        self->on_error)
      self->on_error("the capture device stopped");
  }
};

CaptureStream::CaptureStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CaptureStream::CaptureStream(CaptureStream&&) noexcept = default;
CaptureStream& CaptureStream::operator=(CaptureStream&&) noexcept = default;
CaptureStream::~CaptureStream() = default;

std::expected<void, std::string> CaptureStream::start() {
  if (!impl_) return std::unexpected("the stream was moved away");
  ma_result r = ma_device_start(&impl_->device);
  if (r != MA_SUCCESS) return std::unexpected(describe(r));
  return {};
}

CaptureDevice::CaptureDevice(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

std::string CaptureDevice::name() const { return impl_->name; }

std::expected<CaptureFormat, std::string> CaptureDevice::default_format() const {
  if (!impl_->format) return std::unexpected("the device reports no capture format");
  return *impl_->format;
}

std::expected<CaptureStream, std::string> CaptureDevice::build_stream(
    const CaptureFormat& config, CaptureDataCallback on_data, CaptureErrorCallback on_error) const {
  const ma_format format = form_formats[on_data.index()];
  if (format == ma_format_unknown)
    return std::unexpected("the capture library cannot deliver this sample format");

  auto impl = std::make_unique<CaptureStream::Impl>();
  impl->context = impl_->context;
  impl->channels = config.channels;
  impl->on_data = std::move(on_data);
  impl->on_error = std::move(on_error);

  ma_device_config dc = ma_device_config_init(ma_device_type_capture);
  dc.capture.pDeviceID = &impl_->id;
  dc.capture.format = format;
  dc.capture.channels = config.channels;
  dc.capture.shareMode = ma_share_mode_shared;
  dc.sampleRate = config.sample_rate;
  dc.dataCallback = &CaptureStream::Impl::on_frames;
  dc.notificationCallback = &CaptureStream::Impl::on_notification;
  dc.pUserData = impl.get();
  ma_result r = ma_device_init(&impl->context->context, &dc, &impl->device);
  if (r != MA_SUCCESS) return std::unexpected(describe(r));
  impl->ready = true;
  // The library may settle on another channel count than asked; slices follow the device.
  impl->channels = impl->device.capture.channels;
  return CaptureStream(std::move(impl));
}

std::optional<CaptureDevice> default_capture_device() {
  auto context = open_context();
  if (!context) return std::nullopt;
  ma_device_info info{};
  if (ma_context_get_device_info(&context->context, ma_device_type_capture, nullptr, &info) !=
      MA_SUCCESS)
    return std::nullopt;
  if (!audio_backend::is_microphone(info)) return std::nullopt;
  auto impl = std::make_shared<CaptureDevice::Impl>();
  impl->context = std::move(context);
  impl->id = info.id;
  impl->name = info.name;
  if (auto i = audio_backend::own_format(info)) {
    const auto& f = info.nativeDataFormats[*i];
    impl->format = CaptureFormat{f.sampleRate, static_cast<std::uint16_t>(f.channels),
                                 from_library(f.format)};
  }
  return CaptureDevice(std::move(impl));
}

std::optional<std::size_t> count_capture_devices() { return audio_backend::count_capture_devices(); }

namespace audio_backend {

std::optional<std::size_t> count_enumerated_microphones() {
  auto context = open_context();
  if (!context) return std::nullopt;
  std::size_t count = 0;
  auto each = [](ma_context*, ma_device_type type, const ma_device_info* info, void* user) -> ma_bool32 {
    if (type == ma_device_type_capture && is_microphone(*info)) ++*static_cast<std::size_t*>(user);
    return MA_TRUE;
  };
  if (ma_context_enumerate_devices(&context->context, each, &count) != MA_SUCCESS) return std::nullopt;
  return count;
}

}  // namespace audio_backend

std::expected<CaptureStream, std::string> open_default_capture_probe() {
  auto device = default_capture_device();
  if (!device) return std::unexpected("no capture device");
  auto format = device->default_format();
  if (!format) return std::unexpected(format.error());
  CaptureDataCallback drop;
  switch (format->format) {
    case SampleFormat::u8: drop = [](std::span<const std::uint8_t>) {}; break;
    case SampleFormat::i16: drop = [](std::span<const std::int16_t>) {}; break;
    case SampleFormat::u16: drop = [](std::span<const std::uint16_t>) {}; break;
    case SampleFormat::i32: drop = [](std::span<const std::int32_t>) {}; break;
    case SampleFormat::f32: drop = [](std::span<const float>) {}; break;
    case SampleFormat::f64: drop = [](std::span<const double>) {}; break;
    default:
      return std::unexpected("unsupported sample format " + std::string(sample_format_name(format->format)));
  }
  auto stream = device->build_stream(*format, std::move(drop), {});
  if (!stream) return std::unexpected(stream.error());
  if (auto started = stream->start(); !started) return std::unexpected(started.error());
  return stream;
}

}  // namespace os
