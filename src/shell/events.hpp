#pragma once
// Page listeners by event name, and the deliveries an emit makes.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

struct Delivery {
  std::string label;
  std::uint64_t callback_id;
  std::string event_json;
};

class EventHub {
 public:
  // A page of the window `label` listens to `event` with its callback; answers the listener id.
  std::uint64_t listen(std::string label, std::string event, std::uint64_t callback_id);
  void unlisten(std::string_view label, std::string_view event, std::uint64_t listener_id);
  // Drops every listener of a window, when its page goes away.
  void forget_window(std::string_view label);
  // The deliveries for an event: to the windows with `label`, or to all when none is given.
  std::vector<Delivery> route(std::optional<std::string_view> label, std::string_view event,
                              const nlohmann::ordered_json& payload) const;

 private:
  struct Listener {
    std::uint64_t id;
    std::string label;
    std::string event;
    std::uint64_t callback_id;
  };
  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace shell
