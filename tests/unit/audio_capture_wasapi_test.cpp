// The WASAPI capture service under Wine, whose audio goes to a private PulseAudio that
// audio_capture_with_pulse.sh starts (with speech playing into its microphone).
#include "os/audio_capture.hpp"
#include "voice/recorder.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

bool have_pulse() { return GetEnvironmentVariableW(L"ZELK_TEST_PULSE", nullptr, 0) > 0; }

TEST(WasapiCapture, CountsAndOpensTheDefaultMicrophone) {
  if (!have_pulse()) GTEST_SKIP() << "run by audio_capture_with_pulse.sh";
  auto count = os::count_capture_devices();
  ASSERT_TRUE(count.has_value());
  EXPECT_GE(*count, 1u);
  EXPECT_EQ(os::sound_settings_name(), "Windows sound settings");

  auto device = os::default_capture_device();
  ASSERT_TRUE(device.has_value());
  auto format = device->default_format();
  ASSERT_TRUE(format.has_value()) << format.error();
  EXPECT_GT(format->sample_rate, 0u);
  EXPECT_GT(format->channels, 0u);
  ASSERT_EQ(format->format, os::SampleFormat::f32) << os::sample_format_name(format->format);

  std::mutex m;
  std::vector<float> got;
  std::atomic<long> calls{0};
  auto stream = device->build_stream(
      *format,
      std::function<void(std::span<const float>)>([&](std::span<const float> s) {
        ++calls;
        std::lock_guard lock(m);
        if (got.size() < 48000 * 8) got.insert(got.end(), s.begin(), s.end());
      }),
      {});
  ASSERT_TRUE(stream.has_value()) << stream.error();
  ASSERT_TRUE(stream->start().has_value());
  // Speech plays in a loop beside the test; wait until two seconds have arrived.
  for (;;) {
    {
      std::lock_guard lock(m);
      if (got.size() >= std::size_t{format->sample_rate} * format->channels * 2) break;
    }
    Sleep(50);
  }
  { auto dropped = std::move(*stream); }
  const long after = calls.load();
  Sleep(200);
  EXPECT_EQ(calls.load(), after);
  double energy = 0;
  for (float v : got) energy += double(v) * v;
  EXPECT_GT(energy, 0.0);
}

TEST(WasapiCapture, ProbeStartsAndStops) {
  if (!have_pulse()) GTEST_SKIP() << "run by audio_capture_with_pulse.sh";
  auto probe = os::open_default_capture_probe();
  ASSERT_TRUE(probe.has_value()) << probe.error();
}

TEST(WasapiCapture, RecorderKeepsTheDevicesFormat) {
  if (!have_pulse()) GTEST_SKIP() << "run by audio_capture_with_pulse.sh";
  zelk::RecorderSlot slot;
  ASSERT_TRUE(zelk::start_recording(slot).has_value());
  EXPECT_EQ(zelk::start_recording(slot).error(), "already recording");
  Sleep(1500);
  auto recorder = std::move(**slot.lock());
  slot.lock()->reset();
  recorder.stop();
  auto result = recorder.join();
  ASSERT_TRUE(result.has_value());
  ASSERT_TRUE(result->has_value()) << result->error();
  const auto& recording = **result;
  EXPECT_EQ(recording.sample_rate, 48000u);
  EXPECT_EQ(recording.channels, 2u);
  EXPECT_FALSE(recording.samples.empty());
  EXPECT_EQ(recording.samples.size() % 2, 0u);
}

}  // namespace
