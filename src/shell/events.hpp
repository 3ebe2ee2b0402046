#pragma once
// Page listeners by event name, and the deliveries an emit makes.
#include <cstdint>
#include <map>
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
  std::uint64_t generation = 0;  // the page of the window the listener belongs to
};

class EventHub {
 public:
  // A page of the window `label` listens to `event` with its callback; answers the listener id.
  std::uint64_t listen(std::string label, std::string event, std::uint64_t callback_id);
  void unlisten(std::string_view label, std::string_view event, std::uint64_t listener_id);
  // Drops every listener of a window, when its page goes away; deliveries routed
  // before then belong to the old page.
  void forget_window(std::string_view label);
  // Which page of the window is current: it changes with each forget_window.
  std::uint64_t generation(std::string_view label) const;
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
  std::map<std::string, std::uint64_t, std::less<>> generations_;
  std::uint64_t next_id_ = 1;
};

}  // namespace shell
