#pragma once
// What the portable capture code asks of each platform's backend.
#include <cstddef>
#include <optional>

#include <miniaudio.h>

namespace os::audio_backend {

// The one backend the library may use on this platform.
ma_backend backend();

// Whether a capture device the library reports counts as a microphone.
bool is_microphone(const ma_device_info& info);

// The index of the device's own capture format among the formats the library reports.
std::optional<ma_uint32> own_format(const ma_device_info& info);

std::optional<std::size_t> count_capture_devices();

// The library's own count of capture devices that are microphones (portable code).
std::optional<std::size_t> count_enumerated_microphones();

}  // namespace os::audio_backend
