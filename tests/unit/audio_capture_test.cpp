// The capture service against a private PulseAudio with a virtual microphone.
#include "os/audio_capture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "../audio/private_pulse.hpp"
#include "support.hpp"

namespace {

using testing_support::PrivatePulse;

PrivatePulse::Options mic(std::string format = "s16le", unsigned rate = 48000, unsigned channels = 2) {
  return {std::move(format), rate, channels, true};
}

std::unique_ptr<PrivatePulse> start_pulse(PrivatePulse::Options options) {
  return std::make_unique<PrivatePulse>(ZELK_SOURCE_DIR "/tests/audio/private-pulse",
                                        ZELK_TEST_BINARY_DIR, std::move(options));
}

struct FormatCase {
  const char* pulse_format;
  unsigned rate;
  unsigned channels;
  os::SampleFormat format;
  const char* name;
};

class DefaultFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(DefaultFormat, IsTheSourcesOwn) {
  const auto& c = GetParam();
  auto pulse = start_pulse(mic(c.pulse_format, c.rate, c.channels));
  ASSERT_TRUE(pulse->ok());
  auto device = os::default_capture_device();
  ASSERT_TRUE(device.has_value());
  auto format = device->default_format();
  ASSERT_TRUE(format.has_value()) << format.error();
  EXPECT_EQ(format->sample_rate, c.rate);
  EXPECT_EQ(format->channels, c.channels);
  EXPECT_EQ(format->format, c.format);
  EXPECT_EQ(os::sample_format_name(format->format), c.name);
}

INSTANTIATE_TEST_SUITE_P(Formats, DefaultFormat,
                         testing::Values(FormatCase{"s16le", 48000, 2, os::SampleFormat::i16, "I16"},
                                         FormatCase{"s24le", 44100, 2, os::SampleFormat::i24, "I24"},
                                         FormatCase{"s32le", 16000, 1, os::SampleFormat::i32, "I32"},
                                         FormatCase{"float32le", 48000, 1, os::SampleFormat::f32, "F32"},
                                         FormatCase{"u8", 8000, 1, os::SampleFormat::u8, "U8"}));

TEST(AudioCapture, MonitorsAreNotMicrophones) {
  {
    auto pulse = start_pulse(mic());
    ASSERT_TRUE(pulse->ok());
    // zelk_mic counts; the monitors of zelk_speaker and zelk_keeper do not.
    EXPECT_EQ(os::count_capture_devices(), std::optional<std::size_t>(1));
  }
  auto pulse = start_pulse({.microphone = false});
  ASSERT_TRUE(pulse->ok());
  EXPECT_EQ(os::count_capture_devices(), std::optional<std::size_t>(0));
  // The default source is then the output's monitor: no microphone.
  EXPECT_FALSE(os::default_capture_device().has_value());
  EXPECT_FALSE(os::open_default_capture_probe().has_value());
}

TEST(AudioCapture, NoSoundServerMeansNoDeviceAndNoCount) {
  testing_support::TempDir dir_holder;
  const char* old = getenv("PULSE_SERVER");
  std::string saved = old ? old : "";
  setenv("PULSE_SERVER", ("unix:" + (dir_holder.path() / "none").string()).c_str(), 1);
  EXPECT_FALSE(os::default_capture_device().has_value());
  EXPECT_FALSE(os::count_capture_devices().has_value());
  if (old) setenv("PULSE_SERVER", saved.c_str(), 1);
  else unsetenv("PULSE_SERVER");
}

TEST(AudioCapture, StreamDeliversSpeechAndStopsCallingBackWhenDropped) {
  auto pulse = start_pulse(mic());
  ASSERT_TRUE(pulse->ok());
  auto device = os::default_capture_device();
  ASSERT_TRUE(device.has_value());
  auto format = device->default_format();
  ASSERT_TRUE(format.has_value());

  std::mutex m;
  std::vector<std::int16_t> got;
  std::atomic<long> calls{0};
  std::atomic<bool> error{false};
  auto stream = device->build_stream(
      *format,
      std::function<void(std::span<const std::int16_t>)>([&](std::span<const std::int16_t> s) {
        ++calls;
        std::lock_guard lock(m);
        got.insert(got.end(), s.begin(), s.end());
      }),
      [&](std::string) { error = true; });
  ASSERT_TRUE(stream.has_value()) << stream.error();
  ASSERT_TRUE(stream->start().has_value());
  ASSERT_TRUE(pulse->speak("The quick brown fox jumps over the lazy dog"));
  { auto dropped = std::move(*stream); }
  const long after_drop = calls.load();
  ASSERT_TRUE(pulse->speak("again"));
  EXPECT_EQ(calls.load(), after_drop);
  EXPECT_FALSE(error.load());

  std::lock_guard lock(m);
  ASSERT_EQ(got.size() % 2, 0u);
  double energy = 0;
  for (auto v : got) energy += double(v) * v;
  EXPECT_GT(energy, 0.0);
}

TEST(AudioCapture, ProbeOpensTheDefaultMicrophone) {
  auto pulse = start_pulse(mic("float32le", 44100, 1));
  ASSERT_TRUE(pulse->ok());
  auto probe = os::open_default_capture_probe();
  ASSERT_TRUE(probe.has_value()) << probe.error();
}

}  // namespace

namespace {

// The library does not notice a sound server that goes away; what matters is that the
// stream can still be dropped (the recorder ends, nothing hangs).
TEST(AudioCapture, StreamOfALostSoundServerCanBeDropped) {
  auto pulse = start_pulse(mic());
  ASSERT_TRUE(pulse->ok());
  auto device = os::default_capture_device();
  ASSERT_TRUE(device.has_value());
  std::atomic<long> calls{0};
  auto stream = device->build_stream(
      *device->default_format(),
      std::function<void(std::span<const std::int16_t>)>([&](std::span<const std::int16_t>) { ++calls; }), {});
  ASSERT_TRUE(stream.has_value()) << stream.error();
  ASSERT_TRUE(stream->start().has_value());
  while (calls.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(pulse->shell("kill -9 $(cat '" + pulse->dir().string() + "/pid')"), 0);
  { auto dropped = std::move(*stream); }
  const long after = calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(calls.load(), after);
}

}  // namespace
