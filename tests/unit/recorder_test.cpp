// The recorder: sample conversion and limits, and whole recordings against a private
// PulseAudio with a virtual microphone.
#include "voice/recorder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "../audio/private_pulse.hpp"

namespace {

using testing_support::PrivatePulse;
using zelk::append_converted;

// --- conversion to floats ---

template <class T>
std::vector<float> convert(std::vector<T> in, std::size_t limit = 64) {
  std::vector<float> out;
  out.reserve(limit);
  append_converted(out, limit, std::span<const T>(in));
  return out;
}

TEST(RecorderConversion, EachFormatByItsExactFactor) {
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
  EXPECT_EQ(convert<float>({-1.5f, 0.25f, 2.0f}), (std::vector<float>{-1.5f, 0.25f, 2.0f}));
  // Rounded to the nearest float: 1 + 2^-24 lies halfway and goes to even (1), 1 + 3 x 2^-25
  // rounds up to 1 + 2^-23.
  EXPECT_EQ(convert<double>({0.1, 1.0 + 0x1p-24, 1.0 + 3 * 0x1p-25}),
            (std::vector<float>{0.1f, 1.0f, 1.0f + 0x1p-23f}));
}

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
  for (std::size_t i = c.already; i < out.size(); ++i) EXPECT_EQ(out[i], 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecorderLimit,
                         testing::Values(LimitCase{10, 0, 4, 4},    // room enough
                                         LimitCase{10, 8, 4, 10},   // exactly the room filled
                                         LimitCase{10, 10, 4, 10},  // full: dropped whole
                                         LimitCase{0, 0, 4, 0},     // nothing reserved
                                         LimitCase{10, 6, 4, 10}));

TEST(RecorderLimit, FifteenSecondsOfTheDevicesFormat) {
  EXPECT_EQ(zelk::recorder_capacity(48000, 2), 1'440'000u);
  EXPECT_EQ(zelk::recorder_capacity(44100, 1), 661'500u);
  EXPECT_EQ(zelk::recorder_capacity(0, 2), 0u);
  EXPECT_EQ(zelk::recorder_capacity(48000, 0), 0u);
  EXPECT_EQ(zelk::recorder_capacity(4'294'967'295u, 65535), 4'294'967'295ull * 65535 * 15);
}

// --- whole recordings ---

std::unique_ptr<PrivatePulse> start_pulse(PrivatePulse::Options options = {}) {
  return std::make_unique<PrivatePulse>(ZELK_SOURCE_DIR "/tests/audio/private-pulse",
                                        ZELK_TEST_BINARY_DIR, std::move(options));
}

zelk::RecorderResult stop_and_join(zelk::RecorderSlot& slot) {
  auto lock = slot.lock();
  if (!lock->has_value()) return std::unexpected("not recording");
  auto recorder = std::move(**lock);
  lock->reset();
  lock.unlock();
  recorder.stop();
  auto result = recorder.join();
  if (!result) return std::unexpected("recorder thread panicked");
  return std::move(*result);
}

double energy(const std::vector<float>& samples) {
  double e = 0;
  for (float v : samples) e += double(v) * v;
  return e;
}

struct DeviceCase {
  const char* format;
  unsigned rate;
  unsigned channels;
};

class RecorderDevice : public testing::TestWithParam<DeviceCase> {};

TEST_P(RecorderDevice, RecordsSpeechInTheDevicesOwnFormat) {
  const auto& c = GetParam();
  auto pulse = start_pulse({c.format, c.rate, c.channels, true});
  ASSERT_TRUE(pulse->ok());
  zelk::RecorderSlot slot;
  auto started = zelk::start_recording(slot);
  ASSERT_TRUE(started.has_value()) << started.error();
  EXPECT_EQ(zelk::start_recording(slot).error(), "already recording");
  ASSERT_TRUE(pulse->speak("Help is on the way"));
  auto recording = stop_and_join(slot);
  ASSERT_TRUE(recording.has_value()) << recording.error();
  EXPECT_EQ(recording->sample_rate, c.rate);
  EXPECT_EQ(recording->channels, c.channels);
  EXPECT_FALSE(recording->samples.empty());
  EXPECT_EQ(recording->samples.size() % c.channels, 0u);
  EXPECT_GT(energy(recording->samples), 0.0);
  for (float v : recording->samples) ASSERT_LE(std::fabs(v), 1.0f);
  EXPECT_FALSE(slot.lock()->has_value());
}

INSTANTIATE_TEST_SUITE_P(Formats, RecorderDevice,
                         testing::Values(DeviceCase{"s16le", 48000, 2}, DeviceCase{"float32le", 44100, 1},
                                         DeviceCase{"s32le", 16000, 1}, DeviceCase{"u8", 8000, 2}));

struct RefusalCase {
  PrivatePulse::Options pulse;
  const char* text;
};

class RecorderRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(RecorderRefusal, AnswersTheTextAndLeavesTheSlotEmpty) {
  auto pulse = start_pulse(GetParam().pulse);
  ASSERT_TRUE(pulse->ok());
  zelk::RecorderSlot slot;
  auto started = zelk::start_recording(slot);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), GetParam().text);
  EXPECT_FALSE(slot.lock()->has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecorderRefusal,
    testing::Values(RefusalCase{{"s24le", 48000, 2, true}, "unsupported microphone sample format I24"},
                    RefusalCase{{"s16le", 48000, 2, false}, "no microphone found (check system sound settings)"}));

// The number of capture streams that clients (not the server's own modules) hold open.
int client_capture_streams(const PrivatePulse& pulse) {
  std::string out = pulse.output("pactl list short source-outputs");
  int n = 0;
  for (std::size_t at = 0; (at = out.find("protocol-native", at)) != std::string::npos; ++at) ++n;
  return n;
}

TEST(Recorder, MicrophoneThatOpensTooLateIsClosedAgain) {
  auto pulse = start_pulse();
  ASSERT_TRUE(pulse->ok());
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  zelk::RecorderSettings settings;
  settings.start_timeout = std::chrono::milliseconds(50);
  settings.before_open = [open] { open.wait(); };

  zelk::RecorderSlot slot;
  auto started = zelk::start_recording(slot, settings);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), "microphone did not start in time");
  EXPECT_FALSE(slot.lock()->has_value());

  // The device opens now; the thread finds the stop message and closes it again.
  gate.set_value();
  while (client_capture_streams(*pulse) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A new recording starts normally.
  ASSERT_TRUE(zelk::start_recording(slot).has_value());
  EXPECT_TRUE(stop_and_join(slot).has_value());
}

TEST(Recorder, UnstoppedRecordingEndsItselfAndTheNextStartDiscardsIt) {
  auto pulse = start_pulse();
  ASSERT_TRUE(pulse->ok());
  zelk::RecorderSettings settings;
  settings.max_duration = std::chrono::milliseconds(200);
  zelk::RecorderSlot slot;
  ASSERT_TRUE(zelk::start_recording(slot, settings).has_value());
  while (!(*slot.lock())->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(client_capture_streams(*pulse), 0);
  // A stop now finds nobody; the next start replaces the finished recorder.
  EXPECT_FALSE((*slot.lock())->stop());
  ASSERT_TRUE(zelk::start_recording(slot).has_value());
  EXPECT_FALSE((*slot.lock())->finished());
  EXPECT_TRUE(stop_and_join(slot).has_value());
}

TEST(Recorder, KeepsFifteenSecondsOfALongerRecording) {
  auto pulse = start_pulse({"s16le", 48000, 2, true});
  ASSERT_TRUE(pulse->ok());
  zelk::RecorderSettings settings;
  settings.max_duration = std::chrono::seconds(17);  // ends by itself, after more than 15 s
  zelk::RecorderSlot slot;
  ASSERT_TRUE(zelk::start_recording(slot, settings).has_value());
  ASSERT_TRUE(pulse->speak("One two three four five six seven eight nine ten"));
  while (!(*slot.lock())->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto recording = stop_and_join(slot);
  ASSERT_TRUE(recording.has_value()) << recording.error();
  EXPECT_EQ(recording->samples.size(), 1'440'000u);
  EXPECT_GT(energy(recording->samples), 0.0);
}

}  // namespace

