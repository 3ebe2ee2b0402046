#include "platform/microphone.hpp"

#include <chrono>
#include <system_error>
#include <thread>

#include "os/audio_capture.hpp"
#include "os/package_identity.hpp"
#include "os/text.hpp"

namespace zelk {

namespace {
constexpr std::string_view consent_key =
    "Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\microphone";
}  // namespace

MicrophoneSources system_microphone_sources() {
  return {os::read_registry_string, os::package_family_name, [] { return capture_device_present(); }};
}

std::string microphone_status(const MicrophoneSources& s) {
  using os::RegistryRoot;
  auto is = [](const std::optional<std::string>& v, std::string_view text) { return v && *v == text; };
  std::string key(consent_key);
  if (is(s.read_registry_string(RegistryRoot::local_machine, key, "Value"), "Deny")) return "disabled_global";
  if (is(s.read_registry_string(RegistryRoot::current_user, key, "Value"), "Deny")) return "disabled_global";

  auto device = [&] { return s.capture_device_present() ? "ok" : "no_device"; };
  if (auto family = s.package_family_name(); family && os::is_valid_utf16(*family)) {
    auto own = s.read_registry_string(RegistryRoot::current_user, key + "\\" + os::utf16_lossy(*family), "Value");
    if (is(own, "Deny")) return "denied_app";
    if (!own || *own == "Prompt") return s.capture_device_present() ? "pending" : "no_device";
    return device();
  }
  if (is(s.read_registry_string(RegistryRoot::current_user, key + "\\NonPackaged", "Value"), "Deny"))
    return "denied_desktop";
  return device();
}

bool capture_device_present(const std::function<std::expected<unsigned, std::string>()>& count) {
  // A failed count, a throwing one and a thread that cannot start all count as a device.
  bool present = true;
  try {
    std::thread t([&] {
      try {
        auto n = count();
        present = !n || *n > 0;
      } catch (...) {
        present = true;
      }
    });
    t.join();
  } catch (const std::system_error&) {
    return true;
  }
  return present;
}

bool capture_device_present() {
  return capture_device_present([]() -> std::expected<unsigned, std::string> {
    auto n = os::count_capture_devices();
    if (!n) return std::unexpected(std::string("the audio service cannot be asked"));
    return static_cast<unsigned>(*n);
  });
}

std::atomic<bool> mic_request_in_flight{false};

std::string request_microphone_access() {
  // Any failure (no device, no format, no stream) only means that nothing was asked.
  if (auto probe = os::open_default_capture_probe()) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return microphone_status();
}

asio::awaitable<MicStatus> mic_request(shell::Runtime& runtime, const std::function<std::string()>& probe,
                                       const std::function<std::string()>& status) {
  if (mic_request_in_flight.exchange(true)) co_return MicStatus{status()};
  auto probed = co_await runtime.run_blocking(probe);
  std::string result = probed ? std::move(*probed) : status();
  mic_request_in_flight.store(false);
  co_return MicStatus{std::move(result)};
}

asio::awaitable<MicStatus> mic_request(shell::Runtime& runtime) {
  // Named, not temporaries of the co_await below.
  const std::function<std::string()> probe = request_microphone_access;
  const std::function<std::string()> status = [] { return microphone_status(); };
  co_return co_await mic_request(runtime, probe, status);
}

}  // namespace zelk
