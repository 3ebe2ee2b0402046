/*
 * Keeps the page listeners and works out who gets an event, but delivers nothing itself. One mutex
 * guards the listeners, the id counter and the generations together. route stamps each delivery
 * with its window's generation, so a number that no longer equals generation() marks a delivery
 * routed for an earlier page.
 */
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
  // All three must match, so an id alone cannot remove another window's listener. No match changes
  // nothing.
  std::erase_if(listeners_, [&](const Listener& l) {
    return l.id == listener_id && l.event == event && l.label == label;
  });
}

void EventHub::forget_window(std::string_view label) {
  std::scoped_lock lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.label == label; });
  // A label without an entry counts as generation 0, so its first forget_window must store 1 to
  // make a difference.
  auto it = generations_.find(label);
  if (it == generations_.end()) generations_.emplace(std::string(label), 1);
  else ++it->second;
}

std::uint64_t EventHub::generation(std::string_view label) const {
  std::scoped_lock lock(mutex_);
  auto it = generations_.find(label);
  return it == generations_.end() ? 0 : it->second;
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
    auto g = generations_.find(l.label);
    out.push_back({l.label, l.callback_id, e.dump(), g == generations_.end() ? 0 : g->second});
  }
  return out;
}

}  // namespace shell
