// WASAPI in shared mode; the device count asks the endpoint enumerator directly.
#include <windows.h>
#include <mmdeviceapi.h>

#include "os/audio_capture.hpp"
#include "os/audio_capture_backend.hpp"

namespace os {
std::string_view sound_settings_name() { return "Windows sound settings"; }
}  // namespace os

namespace os::audio_backend {

ma_backend backend() { return ma_backend_wasapi; }

bool is_microphone(const ma_device_info&) { return true; }

// The shared-mode mix format; the library also lists exclusive-mode formats.
std::optional<ma_uint32> own_format(const ma_device_info& info) {
  for (ma_uint32 i = 0; i < info.nativeDataFormatCount; ++i)
    if ((info.nativeDataFormats[i].flags & MA_DATA_FORMAT_FLAG_EXCLUSIVE_MODE) == 0) return i;
  return std::nullopt;
}

// The active capture endpoints. COM is set up for the calling thread and undone only
// when this call set it up.
std::optional<std::size_t> count_capture_devices() {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::optional<std::size_t> count;
  IMMDeviceEnumerator* enumerator = nullptr;
  if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                 __uuidof(IMMDeviceEnumerator),
                                 reinterpret_cast<void**>(&enumerator)))) {
    IMMDeviceCollection* devices = nullptr;
    if (SUCCEEDED(enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, &devices))) {
      UINT n = 0;
      if (SUCCEEDED(devices->GetCount(&n))) count = n;
      devices->Release();
    }
    enumerator->Release();
  }
  if (init == S_OK || init == S_FALSE) CoUninitialize();
  return count;
}

}  // namespace os::audio_backend
