// PulseAudio only: the library's ALSA backend would offer ALSA's plug-in devices, which
// are not microphones.
#include <string_view>

#include "os/audio_capture.hpp"
#include "os/audio_capture_backend.hpp"

namespace os {
std::string_view sound_settings_name() { return "system sound settings"; }
}  // namespace os

namespace os::audio_backend {

ma_backend backend() { return ma_backend_pulseaudio; }

// PulseAudio names the monitor source of every output "<sink>.monitor"; it records what
// is played, not a microphone. The library reports the source's name as the device id.
bool is_microphone(const ma_device_info& info) {
  std::string_view name(info.id.pulse);
  return !name.empty() && !name.ends_with(".monitor");
}

std::optional<ma_uint32> own_format(const ma_device_info& info) {
  if (info.nativeDataFormatCount == 0) return std::nullopt;
  return 0;  // PulseAudio reports the source's own sample spec only
}

std::optional<std::size_t> count_capture_devices() { return count_enumerated_microphones(); }

}  // namespace os::audio_backend
