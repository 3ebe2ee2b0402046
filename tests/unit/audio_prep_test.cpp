// Down-mix, resampling and the WAV file, against values worked out by hand.
#include "voice/audio_prep.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "os/process_id.hpp"
#include "support.hpp"

namespace {

using zelk::downmix_to_mono;
using zelk::resample;

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

struct DownmixCase {
  const char* name;
  std::vector<float> in;
  std::uint16_t channels;
  std::vector<float> out;
};

class Downmix : public testing::TestWithParam<DownmixCase> {};

TEST_P(Downmix, MeanOfEachWholeFrame) {
  const auto& c = GetParam();
  EXPECT_EQ(downmix_to_mono(c.in, c.channels), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Downmix,
    testing::Values(DownmixCase{"mono_copy", {0.5f, -1.0f, 2.0f}, 1, {0.5f, -1.0f, 2.0f}},
                    DownmixCase{"no_channels_copy", {0.25f, 0.75f}, 0, {0.25f, 0.75f}},
                    DownmixCase{"stereo", {1.0f, 0.0f, -0.5f, -0.25f}, 2, {0.5f, -0.375f}},
                    DownmixCase{"stereo_partial_frame_dropped", {1.0f, 0.5f, 0.25f, 0.25f, 0.9f}, 2, {0.75f, 0.25f}},
                    DownmixCase{"three_channels_partial", {3.0f, 0.0f, 0.0f, 1.5f, 1.5f, 3.0f, 7.0f, 7.0f}, 3, {1.0f, 2.0f}},
                    DownmixCase{"stereo_shorter_than_a_frame", {0.5f}, 2, {}},
                    DownmixCase{"empty", {}, 2, {}}),
    [](const auto& p) { return std::string(p.param.name); });

struct ResampleCase {
  const char* name;
  std::uint32_t from;
  std::vector<float> in;
  std::vector<float> out;
};

std::vector<float> ramp(std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i);
  return v;
}

class Resample : public testing::TestWithParam<ResampleCase> {};

TEST_P(Resample, To16kHz) {
  const auto& c = GetParam();
  EXPECT_EQ(resample(c.in, c.from, 16000), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Resample,
    testing::Values(
        // 48,000 Hz: means of blocks of 3; the last, short block is not an output sample.
        ResampleCase{"from_48000", 48000, ramp(7), {1.0f, 4.0f}},
        // 44,100 Hz (ratio 2.75625): blocks [0,2) [2,5) [5,8) [8,11) [11,13).
        ResampleCase{"from_44100", 44100, ramp(14), {0.5f, 3.0f, 6.0f, 9.0f, 11.5f}},
        // 22,050 Hz (ratio 1.378125): blocks [0,1) [1,2) [2,4) [4,5) [5,6).
        ResampleCase{"from_22050", 22050, ramp(9), {0.0f, 1.0f, 2.5f, 4.0f, 5.0f, 6.5f}},
        // 8,000 Hz: every second sample halfway, the last input value held.
        ResampleCase{"from_8000", 8000, {0.0f, 1.0f, -1.0f}, {0.0f, 0.5f, 1.0f, 0.0f, -1.0f, -1.0f}},
        // 12,000 Hz (ratio 0.75): positions 0, 0.75, 1.5, 2.25, 3.
        ResampleCase{"from_12000", 12000, {0.0f, 4.0f, 8.0f, 12.0f}, {0.0f, 3.0f, 6.0f, 9.0f, 12.0f}},
        ResampleCase{"at_16000_unchanged", 16000, {0.1f, -0.7f, 0.3f}, {0.1f, -0.7f, 0.3f}},
        ResampleCase{"empty", 48000, {}, {}},
        ResampleCase{"no_source_rate", 0, {0.5f, 0.5f}, {}},
        ResampleCase{"too_short_for_one_block", 48000, {0.5f, 0.5f}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Resample, FifteenSecondsOf48kHzGive240000Samples) {
  std::vector<float> in(48000 * 15, 0.25f);
  auto out = resample(in, 48000, 16000);
  ASSERT_EQ(out.size(), 240000u);
  EXPECT_EQ(out.front(), 0.25f);
  EXPECT_EQ(out.back(), 0.25f);
  // 44,100 Hz: 15 s give 240,000 samples too.
  EXPECT_EQ(resample(std::vector<float>(44100 * 15), 44100, 16000).size(), 240000u);
  // 0.39 s at 48,000 Hz: 6,240 samples.
  EXPECT_EQ(resample(std::vector<float>(18720), 48000, 16000).size(), 6240u);
}

struct Pcm16Case {
  float in;
  std::int16_t out;
};

class Pcm16 : public testing::TestWithParam<Pcm16Case> {};

TEST_P(Pcm16, LimitedScaledAndRoundedAwayFromZero) { EXPECT_EQ(zelk::pcm16(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(Cases, Pcm16,
                         testing::Values(Pcm16Case{1.5f, 32767}, Pcm16Case{1.0f, 32767}, Pcm16Case{-1.0f, -32767},
                                         Pcm16Case{-1.5f, -32767}, Pcm16Case{0.5f, 16384},
                                         Pcm16Case{-0.5f, -16384}, Pcm16Case{0.25f, 8192},
                                         Pcm16Case{0.0f, 0}, Pcm16Case{nan_value, 0},
                                         Pcm16Case{std::numeric_limits<float>::infinity(), 32767},
                                         Pcm16Case{-std::numeric_limits<float>::infinity(), -32767},
                                         Pcm16Case{1.0f / 32767, 1}, Pcm16Case{0.4f / 32767, 0}));

// The largest sample whose scaled value lies under a half gives 0 (a half added in float
// arithmetic would round up first).
TEST(Pcm16, JustUnderAHalfRoundsDown) {
  float x = 0.5f / 32767.0f;
  while (x * 32767.0f >= 0.5f) x = std::nextafter(x, 0.0f);
  while (std::nextafter(x, 1.0f) * 32767.0f < 0.5f) x = std::nextafter(x, 1.0f);
  ASSERT_LT(x * 32767.0f, 0.5f);
  EXPECT_EQ(zelk::pcm16(x), 0);
  EXPECT_EQ(zelk::pcm16(-x), 0);
  EXPECT_EQ(zelk::pcm16(std::nextafter(x, 1.0f)), 1);
}

std::uint32_t u32_at(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
std::uint16_t u16_at(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

TEST(Wav, HeaderFieldByFieldAndTheSamples) {
  testing_support::TempDir dir;
  const auto path = dir.path() / "take.wav";
  const std::vector<float> samples{1.5f, -1.0f, 0.5f, nan_value, -1.5f, 0.0f};
  ASSERT_TRUE(zelk::write_wav(path, samples).has_value());
  const std::string b = testing_support::read_file(path);
  ASSERT_EQ(b.size(), 44u + 12u);
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(u32_at(b, 4), 36u + 12u);
  EXPECT_EQ(b.substr(8, 4), "WAVE");
  EXPECT_EQ(b.substr(12, 4), "fmt ");
  EXPECT_EQ(u32_at(b, 16), 16u);
  EXPECT_EQ(u16_at(b, 20), 1u);
  EXPECT_EQ(u16_at(b, 22), 1u);
  EXPECT_EQ(u32_at(b, 24), 16000u);
  EXPECT_EQ(u32_at(b, 28), 32000u);
  EXPECT_EQ(u16_at(b, 32), 2u);
  EXPECT_EQ(u16_at(b, 34), 16u);
  EXPECT_EQ(b.substr(36, 4), "data");
  EXPECT_EQ(u32_at(b, 40), 12u);
  const std::int16_t expected[] = {32767, -32767, 16384, 0, -32767, 0};
  for (std::size_t i = 0; i < 6; ++i)
    EXPECT_EQ(static_cast<std::int16_t>(u16_at(b, 44 + 2 * i)), expected[i]) << "sample " << i;
}

TEST(Wav, EmptyRecordingIsAHeaderOnly) {
  const std::string b = zelk::wav_bytes({});
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(u32_at(b, 4), 36u);
  EXPECT_EQ(u32_at(b, 40), 0u);
}

TEST(Wav, ReplacesAnExistingLongerFile) {
  testing_support::TempDir dir;
  const auto path = dir.path() / "take.wav";
  testing_support::write_file(path, std::string(4096, 'x'));
  ASSERT_TRUE(zelk::write_wav(path, std::vector<float>{0.5f}).has_value());
  EXPECT_EQ(testing_support::read_file(path).size(), 46u);
}

TEST(Wav, UnwritablePathGivesTheSystemsText) {
  testing_support::TempDir dir;
  auto missing = zelk::write_wav(dir.path() / "no-such-folder" / "take.wav", std::vector<float>{0.5f});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "cannot write WAV: " + std::generic_category().message(ENOENT));
  auto folder = zelk::write_wav(dir.path(), std::vector<float>{0.5f});
  ASSERT_FALSE(folder.has_value());
  EXPECT_TRUE(folder.error().starts_with("cannot write WAV: ")) << folder.error();
  EXPECT_GT(folder.error().size(), std::strlen("cannot write WAV: "));
}

#ifndef _WIN32
TEST(Wav, SoxReadsSixteenKilohertzMonoSixteenBit) {
  testing_support::TempDir dir;
  const auto path = dir.path() / "take.wav";
  ASSERT_TRUE(zelk::write_wav(path, std::vector<float>(16000, 0.25f)).has_value());
  auto sox = [&](const char* flag) {
    std::string out;
    FILE* p = popen(("sox --i " + std::string(flag) + " '" + path.string() + "'").c_str(), "r");
    char buf[256];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  };
  EXPECT_EQ(sox("-r"), "16000");
  EXPECT_EQ(sox("-c"), "1");
  EXPECT_EQ(sox("-b"), "16");
  EXPECT_EQ(sox("-e"), "Signed Integer PCM");
  EXPECT_EQ(sox("-s"), "16000");
}
#endif

TEST(TempFileStem, ProcessIdAndNanosecondsSince1970) {
  using namespace std::chrono;
  const auto pid = std::to_string(os::process_id());
  const system_clock::time_point at{duration_cast<system_clock::duration>(nanoseconds(1'767'182'400'123'456'789))};
  const auto stem = zelk::temp_file_stem(at);
  const std::string prefix = "vorn-zelk-voice-" + pid + "-";
  ASSERT_TRUE(stem.starts_with(prefix)) << stem;
  const auto ns = duration_cast<nanoseconds>(at.time_since_epoch()).count();
  EXPECT_EQ(stem, prefix + std::to_string(ns));
  EXPECT_EQ(zelk::temp_file_stem(system_clock::time_point{} - hours(1)), prefix + "0");
}

}  // namespace
