#pragma once
// The voice feature's managed state.
#include <atomic>

#include "voice/recorder.hpp"

namespace zelk {

struct VoiceState {
  RecorderSlot recorder;  // at most one recording at a time
  std::atomic<bool> downloading{false};
};

}  // namespace zelk
