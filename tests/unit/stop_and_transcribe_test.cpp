// Stop and transcribe from the recorder's slot: the slot's states, and a real recording
// from a private PulseAudio through a stand-in transcriber.
#include "voice/stop_and_transcribe.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <stdexcept>
#include <thread>

#include "../audio/private_pulse.hpp"
#include "fake_whisper.hpp"
#include "support.hpp"
#include "voice/transcriber.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::PrivatePulse;

// Tests check ok() before recording. They declare the result ahead of the application, so that it
// is destroyed after everything that may still be using it.
std::unique_ptr<PrivatePulse> start_pulse(PrivatePulse::Options options = {}) {
  return std::make_unique<PrivatePulse>(ZELK_SOURCE_DIR "/tests/audio/private-pulse",
                                        ZELK_TEST_BINARY_DIR, std::move(options));
}


// Lays out what a stop looks for once there is speech: a model file of the expected size, and a
// transcriber in the "whisper" folder under the name the program searches for.
struct StopFixture {
  testing_support::TestApp app;
  testing_support::TempDir resources;
  zelk::RecorderSlot slot;

  StopFixture() {
    const auto models = *app.app().path().app_data_dir() / "models";
    fs::create_directories(models);
    // The default model's file, at its complete size (sparse).
    testing_support::write_file(models / "ggml-small.bin", "");
    // resize_file needs an existing file, hence the empty write first. It then sets the length
    // without 487601967 bytes having to be written.
    fs::resize_file(models / "ggml-small.bin", 487601967);
    fs::create_directories(resources.path() / "whisper");
    fs::copy_file(testing_support::fake_whisper_path(),
                  resources.path() / "whisper" / std::string(zelk::whisper_cli_name()));
  }

  // Blocks the test's thread until the coroutine has finished on the workers; get() also rethrows
  // an exception that escaped from it. The lookup holds its own copy of the folder's path and
  // always succeeds.
  std::expected<zelk::Transcription, std::string> stop(std::string language = "en") {
    auto lookup = [dir = resources.path()]() -> std::expected<fs::path, std::string> { return dir; };
    return asio::co_spawn(app.app().runtime().workers(),
                          zelk::stop_and_transcribe(app.app(), slot, std::move(language), std::nullopt,
                                                    std::nullopt, lookup),
                          asio::use_future)
        .get();
  }
};

TEST(StopAndTranscribe, NotRecordingTwice) {
  StopFixture f;
  EXPECT_EQ(f.stop().error(), "not recording");
  EXPECT_EQ(f.stop().error(), "not recording");
}

TEST(StopAndTranscribe, PoisonedLockIsReportedAndLeftAlone) {
  StopFixture f;
  // The guard lives inside the try block, so it is destroyed while the exception unwinds. That is
  // what marks the lock as poisoned; a normal release would not.
  try {
    auto lock = f.slot.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(f.stop().error(), "recorder lock poisoned");
  // Asked after the stop, this shows that the failed stop did not clear the poisoned state.
  EXPECT_EQ(zelk::start_recording(f.slot).error(), "recorder lock poisoned");
}

TEST(StopAndTranscribe, RecordedSpeechReachesTheTranscriber) {
  auto pulse = start_pulse({"s16le", 48000, 2, true});
  ASSERT_TRUE(pulse->ok());
  StopFixture f;
  ASSERT_TRUE(zelk::start_recording(f.slot).has_value());
  ASSERT_TRUE(pulse->speak("Help me at the station"));
  auto out = f.stop("EN");
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_GE(out->audio_ms, 400u);
  // The language goes in as "EN" and must appear as "-l en", so it is lowercased on its way to the
  // transcriber.
  EXPECT_NE(out->text.find("-l en"), std::string::npos) << out->text;
  // The guard is a temporary that is released at the end of this statement, so the next start can
  // take the lock.
  EXPECT_FALSE(f.slot.lock()->has_value());
  // The slot is free again: a new recording starts.
  ASSERT_TRUE(zelk::start_recording(f.slot).has_value());
  EXPECT_TRUE(f.stop().has_value());
}

TEST(StopAndTranscribe, RecordingThatEndedByItselfIsStillCollected) {
  auto pulse = start_pulse();
  ASSERT_TRUE(pulse->ok());
  StopFixture f;
  zelk::RecorderSettings settings;
  // The recorder ends at this limit but stays in the slot until a stop collects it. The loop below
  // relies on the limit to end, and it gives the lock back before each sleep.
  settings.max_duration = std::chrono::milliseconds(100);
  ASSERT_TRUE(zelk::start_recording(f.slot, settings).has_value());
  while (!(*f.slot.lock())->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // At most 100 ms of audio: the empty text, and no language check.
  auto out = f.stop("xx");
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->text, "");
  EXPECT_LT(out->audio_ms, 400u);
  EXPECT_EQ(out->transcribe_ms, 0u);
}

}  // namespace

namespace {

// The two commands through the command table, as a page calls them.
TEST(VoiceRecordingCommands, StartAgainAndStopThroughTheTable) {
  auto pulse = start_pulse();
  ASSERT_TRUE(pulse->ok());
  testing_support::TestApp t;
  auto start = t.call("voice_start_recording");
  ASSERT_TRUE(start.ok) << start.json;
  // Replies are JSON text: a success without a value is null, and error strings keep their quotes.
  EXPECT_EQ(start.json, "null");
  EXPECT_EQ(start.count, 1);
  auto again = t.call("voice_start_recording");
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.json, "\"already recording\"");

  // A missing language is the table's argument error, and the recording runs on.
  auto no_language = t.call("voice_stop_and_transcribe", {{"prompt", "hi"}});
  EXPECT_FALSE(no_language.ok);
  EXPECT_NE(no_language.json.find("`language`"), std::string::npos) << no_language.json;
  EXPECT_EQ(t.call("voice_start_recording").json, "\"already recording\"");
  // A wrong type is refused before the recording is touched as well: the stop further down still
  // finds it running.
  auto bad_prompt = t.call("voice_stop_and_transcribe", {{"language", "en"}, {"prompt", 5}});
  EXPECT_FALSE(bad_prompt.ok);
  EXPECT_NE(bad_prompt.json.find("`prompt`"), std::string::npos) << bad_prompt.json;

  // Without enough audio a stop answers with an empty text and never gets to the model, so speech
  // is needed to see the model error.
  ASSERT_TRUE(pulse->speak("Help me at the station"));
  // No model file yet: the speech reaches the model check.
  auto stop = t.call("voice_stop_and_transcribe", {{"language", "en"}, {"prompt", nullptr}, {"model", nullptr}});
  EXPECT_FALSE(stop.ok);
  EXPECT_EQ(stop.json, "\"speech model is not downloaded yet\"");
  EXPECT_EQ(stop.count, 1);
  // The stop that failed on the model had already taken the recording out of the slot, so there is
  // nothing left to stop.
  EXPECT_EQ(t.call("voice_stop_and_transcribe", {{"language", "en"}}).json, "\"not recording\"");
}

TEST(VoiceRecordingCommands, TranscriberLookedUpInTheResourceFolder) {
  auto pulse = start_pulse();
  ASSERT_TRUE(pulse->ok());
  testing_support::TestApp t;
  const auto models = *t.app().path().app_data_dir() / "models";
  fs::create_directories(models);
  // With a model of the right size in place, the stop gets past the model check and fails at the
  // transcriber instead.
  testing_support::write_file(models / "ggml-small.bin", "");
  fs::resize_file(models / "ggml-small.bin", 487601967);
  const auto exe = *t.app().path().resource_dir() / "whisper" / std::string(zelk::whisper_cli_name());
  if (fs::exists(exe)) GTEST_SKIP() << "a transcriber lies in the test's resource folder";
  ASSERT_EQ(t.call("voice_start_recording").json, "null");
  ASSERT_TRUE(pulse->speak("Help me at the station"));
  auto stop = t.call("voice_stop_and_transcribe", {{"language", "en"}});
  // Dumped as JSON so that characters in the path, such as backslashes, are escaped as they are in
  // the reply.
  EXPECT_EQ(stop.json, nlohmann::json(std::string(zelk::whisper_cli_name()) + " not found at " + exe.string() +
                                      " (run scripts/fetch-whisper and rebuild)")
                           .dump());
}

}  // namespace
