// Whole recordings against a private PulseAudio with a virtual microphone.
#include "voice/recorder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "../audio/private_pulse.hpp"
#include "os/thread_name.hpp"

namespace {

using testing_support::PrivatePulse;

// --- whole recordings ---

std::unique_ptr<PrivatePulse> start_pulse(PrivatePulse::Options options = {}) {
  // The server's state is not checked here; each test asserts ok() before it starts a recording.
  return std::make_unique<PrivatePulse>(ZELK_SOURCE_DIR "/tests/audio/private-pulse",
                                        ZELK_TEST_BINARY_DIR, std::move(options));
}

// Takes the recorder out of the slot under the lock and joins it only after the lock is released,
// so the wait for the thread doesn't block other users of the slot. Failure has two levels: join()
// without a result means that the thread ended abnormally, while the inner result carries the
// recorder's own error or the recording.
zelk::RecorderResult stop_and_join(zelk::RecorderSlot& slot) {
  auto lock = slot.lock();
  if (!lock->has_value()) return std::unexpected("not recording");
  auto recorder = std::move(**lock);
  // Moving from the recorder leaves the optional engaged, so it must be reset for the slot to
  // count as empty.
  lock->reset();
  lock.unlock();
  recorder.stop();
  auto result = recorder.join();
  if (!result) return std::unexpected("recorder thread panicked");
  return std::move(*result);
}

// The sum of squares is zero only when there is no sound at all, so a result above zero tells a
// real recording from silence.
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
  // The refused second start must leave the first recorder in the slot, because that one is
  // stopped and read below.
  EXPECT_EQ(zelk::start_recording(slot).error(), "already recording");
  ASSERT_TRUE(pulse->speak("Help is on the way"));
  auto recording = stop_and_join(slot);
  ASSERT_TRUE(recording.has_value()) << recording.error();
  EXPECT_EQ(recording->sample_rate, c.rate);
  EXPECT_EQ(recording->channels, c.channels);
  EXPECT_FALSE(recording->samples.empty());
  // Samples are interleaved, so a remainder would mean that the recording ends in the middle of a
  // frame.
  EXPECT_EQ(recording->samples.size() % c.channels, 0u);
  EXPECT_GT(energy(recording->samples), 0.0);
  for (float v : recording->samples) ASSERT_LE(std::fabs(v), 1.0f);
  EXPECT_FALSE(slot.lock()->has_value());
}

INSTANTIATE_TEST_SUITE_P(Formats, RecorderDevice,
                         testing::Values(DeviceCase{"s16le", 48000, 2}, DeviceCase{"float32le", 44100, 1},
                                         DeviceCase{"s32le", 16000, 1}, DeviceCase{"u8", 8000, 2}));

// The s24le case has a microphone and fails on its format alone. The other uses s16le, which
// records in the tests above, and fails because the last option is false.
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
  // Each stream's line is expected to name its driver once, so counting "protocol-native" counts
  // streams. The ++at steps past the start of a match so that it isn't found again.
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
  // The hook below holds the recorder's thread until the gate opens, so these 50 ms are sure to
  // run out.
  settings.start_timeout = std::chrono::milliseconds(50);
  // A promise takes one value only, so these settings serve a single start; the later start uses
  // the defaults.
  auto thread_name = std::make_shared<std::promise<std::string>>();
  auto named = thread_name->get_future();
  settings.before_open = [open, thread_name] {
    thread_name->set_value(os::current_thread_name());
    open.wait();
  };

  zelk::RecorderSlot slot;
  auto started = zelk::start_recording(slot, settings);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), "microphone did not start in time");
  EXPECT_FALSE(slot.lock()->has_value());
  // Waits until the hook has run on the recorder's thread, which may be later than the failed
  // start.
  EXPECT_EQ(named.get(), "voice-recorder");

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
  // finished() must not turn true before the capture stream is closed, or this count could still
  // be 1.
  EXPECT_EQ(client_capture_streams(*pulse), 0);
  // A stop now finds nobody; the next start replaces the finished recorder.
  EXPECT_FALSE((*slot.lock())->stop());
  ASSERT_TRUE(zelk::start_recording(slot).has_value());
  // Shows that the slot now holds the new recorder and not the finished one.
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
  // Also works on a recorder that ended by itself: the answer of stop() is ignored and join()
  // still hands over the samples.
  auto recording = stop_and_join(slot);
  ASSERT_TRUE(recording.has_value()) << recording.error();
  // 17 seconds of two channels would be 1,632,000 samples; those beyond 15 seconds are dropped and
  // the recording still succeeds.
  EXPECT_EQ(recording->samples.size(), 1'440'000u);
  EXPECT_GT(energy(recording->samples), 0.0);
}

}  // namespace

