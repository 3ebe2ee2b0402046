#pragma once
// Whether the microphone may and can be used: the system's privacy settings (the
// microphone consent store), then whether a capture device is there.
#include <atomic>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/record.hpp"
#include "os/registry.hpp"
#include "shell/runtime.hpp"

namespace zelk {

struct MicStatus {
  std::string status;
};
SHELL_RECORD(MicStatus, status)

// What the status is computed from; tests replace parts of it.
struct MicrophoneSources {
  std::function<std::optional<std::string>(os::RegistryRoot, std::string_view subkey, std::string_view value)>
      read_registry_string;
  std::function<std::optional<std::u16string>()> package_family_name;
  std::function<bool()> capture_device_present;
};
MicrophoneSources system_microphone_sources();

// One of "disabled_global", "denied_app", "denied_desktop", "pending", "no_device", "ok".
std::string microphone_status(const MicrophoneSources& sources = system_microphone_sources());

// Runs `count` on a thread of its own and waits for it: true when it counts more than
// none, and also when it fails, throws or its thread cannot start.
bool capture_device_present(const std::function<std::expected<unsigned, std::string>()>& count);
bool capture_device_present();

// Opens the default microphone for 300 ms, so that the system may ask the user for
// access, then answers the status. Its failures are not reported.
std::string request_microphone_access();

// Set while a probe of mic_request runs.
extern std::atomic<bool> mic_request_in_flight;

// The probe on the runtime's pool for blocking work, one at a time: a call while one
// runs answers the status at once. A failed probe job answers the status.
asio::awaitable<MicStatus> mic_request(shell::Runtime& runtime, const std::function<std::string()>& probe,
                                       const std::function<std::string()>& status);
// With the system's probe and status.
asio::awaitable<MicStatus> mic_request(shell::Runtime& runtime);

}  // namespace zelk
