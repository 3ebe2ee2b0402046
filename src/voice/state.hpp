#pragma once
// The voice feature's managed state.
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "shell/guarded.hpp"

namespace zelk {

// A running recording: what stops it and the thread that captures it.
struct ActiveRecorder {
  std::function<void()> stop;
  std::thread thread;
};

struct VoiceState {
  shell::Guarded<std::optional<ActiveRecorder>> recorder;
  std::atomic<bool> downloading{false};
};

}  // namespace zelk
