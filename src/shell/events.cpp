#include "shell/events.hpp"

#include <algorithm>

namespace shell {

std::uint64_t EventHub::listen(std::string label, std::string event, std::uint64_t callback_id) {
  std::scoped_lock lock(mutex_);
  auto id = next_id_++;
  listeners_.push_back({id, std::move(label), std::move(event), callback_id});
  return id;
}

void EventHub::unlisten(std::string_view label, std::string_view event, std::uint64_t listener_id) {
  std::scoped_lock lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& l) {
    return l.id == listener_id && l.event == event && l.label == label;
  });
}

void EventHub::forget_window(std::string_view label) {
  std::scoped_lock lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.label == label; });
}

std::vector<Delivery> EventHub::route(std::optional<std::string_view> label,
                                      std::string_view event,
                                      const nlohmann::ordered_json& payload) const {
  std::vector<Delivery> out;
  std::scoped_lock lock(mutex_);
  for (const auto& l : listeners_) {
    if (l.event != event || (label && l.label != *label)) continue;
    nlohmann::ordered_json e;
    e["event"] = l.event;
    e["id"] = l.id;
    e["payload"] = payload;
    out.push_back({l.label, l.callback_id, e.dump()});
  }
  return out;
}

}  // namespace shell
