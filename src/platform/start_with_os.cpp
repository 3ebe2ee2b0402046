/*
 * Reads and switches the start-with-login entry through the os::Autostart kept in the app's
 * managed state. Both calls fetch it through facility() first, so an unregistered one becomes an
 * error text instead of a null pointer.
 */
#include "platform/start_with_os.hpp"

#include "os/autostart.hpp"

namespace zelk {

namespace {
std::expected<const os::Autostart*, std::string> facility(shell::App& app) {
  if (auto* f = app.state<os::Autostart>()) return f;
  return std::unexpected(std::string("the start-with-login facility is not set up"));
}
}  // namespace

std::expected<StartupState, std::string> startup_state(shell::App& app) {
  auto f = facility(app);
  if (!f) return std::unexpected(f.error());
  auto enabled = (*f)->is_enabled();
  if (!enabled) return std::unexpected(enabled.error());
  return StartupState{*enabled, *enabled ? "enabled" : "disabled"};
}

std::expected<StartupState, std::string> startup_set_enabled(shell::App& app, bool enabled) {
  auto f = facility(app);
  if (!f) return std::unexpected(f.error());
  auto switched = enabled ? (*f)->enable() : (*f)->disable();
  if (!switched) return std::unexpected(switched.error());
  // A failure here is answered as an error even though the switch itself went through.
  return startup_state(app);
}

}  // namespace zelk
