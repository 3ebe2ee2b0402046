// The recorder's conversion of each sample format to floats and its 15-second limit.
#include "voice/recorder.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using zelk::append_converted;

// --- conversion to floats ---

template <class T>
std::vector<float> convert(std::vector<T> in, std::size_t limit = 64) {
  // Room for the whole limit is reserved before the call, as in the limit tests below. The default
  // of 64 is more than any list here holds, so nothing is cut off.
  std::vector<float> out;
  out.reserve(limit);
  append_converted(out, limit, std::span<const T>(in));
  return out;
}

TEST(RecorderConversion, EachFormatByItsExactFactor) {
  // Unsigned samples are centred first: (64 - 128) / 128 = -0.5. The top value gives 127/128, just
  // short of 1.
  EXPECT_EQ(convert<std::uint8_t>({0, 64, 128, 192, 255}),
            (std::vector<float>{-1.0f, -0.5f, 0.0f, 0.5f, 127.0f / 128}));
  EXPECT_EQ(convert<std::int16_t>({-32768, -16384, 0, 1, 32767}),
            (std::vector<float>{-1.0f, -0.5f, 0.0f, 1.0f / 32768, 32767.0f / 32768}));
  EXPECT_EQ(convert<std::uint16_t>({0, 16384, 32768, 65535}),
            (std::vector<float>{-1.0f, -0.5f, 0.0f, 32767.0f / 32768}));
  // 2147483647 first rounds to the float 2^31, so the top value gives exactly 1.
  EXPECT_EQ(convert<std::int32_t>({std::numeric_limits<std::int32_t>::min(), -1073741824, 0, 1,
                                   std::numeric_limits<std::int32_t>::max()}),
            (std::vector<float>{-1.0f, -0.5f, 0.0f, 0x1p-31f, 1.0f}));
  // Floats pass through as they are; values beyond 1 are not clamped.
  EXPECT_EQ(convert<float>({-1.5f, 0.25f, 2.0f}), (std::vector<float>{-1.5f, 0.25f, 2.0f}));
  // Rounded to the nearest float: 1 + 2^-24 lies halfway and goes to even (1), 1 + 3 x 2^-25
  // rounds up to 1 + 2^-23.
  EXPECT_EQ(convert<double>({0.1, 1.0 + 0x1p-24, 1.0 + 3 * 0x1p-25}),
            (std::vector<float>{0.1f, 1.0f, 1.0f + 0x1p-23f}));
}

// `already` counts the samples held before the call and `slice` those offered; `expected` is the
// total afterwards. With limit 10, 8 held and 4 offered, only 2 are taken and the total is 10.
struct LimitCase {
  std::size_t limit;
  std::size_t already;
  std::size_t slice;
  std::size_t expected;
};

class RecorderLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(RecorderLimit, KeepsNoMoreThanTheRoomLeft) {
  const auto& c = GetParam();
  std::vector<float> out(c.already, 9.0f);
  out.reserve(std::max(c.limit, c.already));
  std::vector<std::int16_t> slice(c.slice, 16384);
  append_converted(out, c.limit, std::span<const std::int16_t>(slice));
  ASSERT_EQ(out.size(), c.expected);
  // 16384 / 32768 = 0.5, which can't be confused with the 9.0 used as filler for the earlier
  // samples.
  for (std::size_t i = c.already; i < out.size(); ++i) EXPECT_EQ(out[i], 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecorderLimit,
                         testing::Values(LimitCase{10, 0, 4, 4},    // room enough
                                         LimitCase{10, 8, 4, 10},   // exactly the room filled
                                         LimitCase{10, 10, 4, 10},  // full: dropped whole
                                         LimitCase{0, 0, 4, 0},     // nothing reserved
                                         LimitCase{10, 6, 4, 10}));

TEST(RecorderLimit, FifteenSecondsOfTheDevicesFormat) {
  // Rate times channels times 15 seconds: 48000 * 2 * 15 = 1,440,000 single samples, not frames.
  EXPECT_EQ(zelk::recorder_capacity(48000, 2), 1'440'000u);
  EXPECT_EQ(zelk::recorder_capacity(44100, 1), 661'500u);
  EXPECT_EQ(zelk::recorder_capacity(0, 2), 0u);
  EXPECT_EQ(zelk::recorder_capacity(48000, 0), 0u);
  // About 4.2 * 10^15, so the product has to be formed in 64 bits; 32 bits would wrap.
  EXPECT_EQ(zelk::recorder_capacity(4'294'967'295u, 65535), 4'294'967'295ull * 65535 * 15);
}

}  // namespace
