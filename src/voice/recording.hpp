#pragma once
// What a recording gives: the device's samples as floats, in its own rate and channels.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace zelk {

struct Recording {
  std::vector<float> samples;  // interleaved frames in the device's channel order
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
};

// What the recorder thread gives: its recording or the text of what failed.
using RecorderResult = std::expected<Recording, std::string>;

}  // namespace zelk
