// Stop and transcribe: the 400 ms rule, the checks in their order, the prompt, and the
// temporary files, with a stand-in transcriber in a resource folder of the test's own.
#include "voice/transcribe.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "fake_whisper.hpp"
#include "os/lowercase.hpp"
#include "support.hpp"
#include "voice/catalogue.hpp"
#include "voice/transcriber.hpp"

namespace fs = std::filesystem;

namespace testing_support {

// The calling thread blocks in get() until the coroutine has ended on the app's worker pool. An
// exception that leaves the coroutine is thrown again here, so it fails the calling test.
template <class T>
T run_task(shell::App& app, asio::awaitable<T> task) {
  return asio::co_spawn(app.runtime().workers(), std::move(task), asio::use_future).get();
}

// An app with a complete-sized (sparse) model file and a resource folder whose
// transcriber is the stand-in, which echoes the arguments it was given.
struct TranscribeFixture {
  TestApp app;
  TempDir resources_dir;
  fs::path models;

  TranscribeFixture() {
    models = *app.app().path().app_data_dir() / "models";
    fs::create_directories(models);
    for (const auto& spec : zelk::model_catalogue()) {
      const auto path = models / std::string(spec.file_name);
      write_file(path, "");
      fs::resize_file(path, spec.size);
    }
    fs::create_directories(resources_dir.path() / "whisper");
    // A copy, because some tests remove or replace the transcriber; they change only the file in
    // this fixture's folder.
    fs::copy_file(fake_whisper_path(), transcriber());
    write_file(resources_dir.path() / "vorn-vocab.txt", "ZELK\nVORN\n");
  }

  fs::path transcriber() const { return resources_dir.path() / "whisper" / std::string(zelk::whisper_cli_name()); }

  // The lambda holds its own copy of the path, so it doesn't depend on the fixture object. The
  // folder itself is gone once the fixture ends.
  zelk::ResourceLookup resources() const {
    return [dir = resources_dir.path()]() -> std::expected<fs::path, std::string> { return dir; };
  }

  std::expected<zelk::Transcription, std::string> transcribe(zelk::Recording recording, std::string language = "en",
                                                             std::optional<std::string> prompt = std::nullopt,
                                                             std::optional<std::string> model = std::nullopt,
                                                             zelk::ResourceLookup lookup = {}) {
    // An empty lookup means the fixture's own folder. A missing prompt or model is passed on as it
    // is, so the default is chosen by transcribe_recording and not here.
    return run_task(app.app(), zelk::transcribe_recording(app.app(), std::move(recording), std::move(language),
                                                          std::move(prompt), std::move(model),
                                                          lookup ? lookup : resources()));
  }

  // Files of transcriptions left in the models folder.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(models)) {
      // Only the two kinds of file made for one run are counted; the .bin models stay and are no
      // leftovers.
      const auto ext = e.path().extension();
      if (ext == ".wav" || ext == ".args") left.push_back(e.path().filename().string());
    }
    return left;
  }
};

// At 16,000 Hz one millisecond is 16 samples, so n = 6400 is exactly 400 ms.
zelk::Recording mono16k(std::size_t n, float value = 0.25f) { return {std::vector<float>(n, value), 16000, 1}; }

}  // namespace testing_support

namespace {

using testing_support::mono16k;
using testing_support::TranscribeFixture;

struct ShortCase {
  // Used as the name of the case, so letters, digits and underscores only; GoogleTest refuses
  // other characters.
  const char* name;
  zelk::Recording recording;
  // Whole milliseconds, rounded down: 6,399 samples / 16 = 399.9, given as 399.
  std::uint64_t audio_ms;
};

class ShortRecording : public testing::TestWithParam<ShortCase> {};

// Nothing is checked under 400 ms: not the language, not the model, not the transcriber.
TEST_P(ShortRecording, GivesEmptyTextWithoutAnyCheck) {
  testing_support::TestApp app;
  // The language, the model and the resource lookup would each be an error in a longer recording.
  // A value in the result therefore shows that the length was judged before them.
  auto out = testing_support::run_task(
      app.app(), zelk::transcribe_recording(app.app(), GetParam().recording, "pt", std::nullopt, "tiny", [] {
        return std::expected<fs::path, std::string>(std::unexpected("no resources"));
      }));
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->text, "");
  EXPECT_EQ(out->audio_ms, GetParam().audio_ms);
  EXPECT_EQ(out->transcribe_ms, 0u);
  // ordered_json keeps the order in which the keys were added, so comparing the dumped text fixes
  // the order of the fields as well as their values.
  nlohmann::ordered_json j = *out;
  EXPECT_EQ(j.dump(), R"({"text":"","audio_ms":)" + std::to_string(GetParam().audio_ms) + R"(,"transcribe_ms":0})");
}

// The length is judged after resampling to 16,000 Hz. In the stereo case 17,639 × 16000 / 44100 =
// 6,399.6, cut to 6,399 samples; one more frame would give exactly 6,400 and be transcribed. A
// rate of 0 counts as 0 ms, however many samples there are.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortRecording,
    testing::Values(ShortCase{"empty", {{}, 48000, 2}, 0},
                    ShortCase{"just_under_at_16k", mono16k(6399), 399},
                    // 0.39 s at 48,000 Hz: 18,720 samples, 6,240 after resampling.
                    ShortCase{"point_39_s_at_48k", {std::vector<float>(18720, 0.1f), 48000, 1}, 390},
                    // Stereo at 44,100 Hz: 17,639 frames give 6,399 samples.
                    ShortCase{"stereo_44k_one_short", {std::vector<float>(2 * 17639, 0.1f), 44100, 2}, 399},
                    ShortCase{"no_rate", {std::vector<float>(32000, 0.1f), 0, 1}, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Transcribe, ExactlyFourHundredMillisecondsIsTranscribed) {
  // The limit is inclusive: 6,400 samples are transcribed, while 6,399 in the cases above are not.
  TranscribeFixture f;
  auto out = f.transcribe(mono16k(6400));
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->audio_ms, 400u);
  // The stand-in echoes its arguments: the model, the WAV file, the language.
  EXPECT_NE(out->text.find("-m ggml-small.bin"), std::string::npos) << out->text;
  // The name comes without a folder, because the transcriber runs inside the models folder. What
  // follows the prefix differs from run to run and isn't compared.
  EXPECT_NE(out->text.find("-f vorn-zelk-voice-"), std::string::npos) << out->text;
  EXPECT_NE(out->text.find("-l en"), std::string::npos) << out->text;
  EXPECT_TRUE(f.leftovers().empty());
}

TEST(Transcribe, FortyEightKilohertzStereoIsTranscribedAtItsLength) {
  TranscribeFixture f;
  // The samples are interleaved, so 96,000 of them in two channels are 48,000 frames, or one
  // second. Without the division by the channels the length would come out as 2,000 ms.
  auto out = f.transcribe({std::vector<float>(2 * 48000, 0.5f), 48000, 2}, "de", std::nullopt, "base");
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->audio_ms, 1000u);
  EXPECT_NE(out->text.find("-m ggml-base.bin"), std::string::npos) << out->text;
  EXPECT_NE(out->text.find("-l de"), std::string::npos) << out->text;
}

struct LanguageCase {
  const char* given;
  const char* answer;  // the code, or the error text
  bool ok;
};

class Language : public testing::TestWithParam<LanguageCase> {};

TEST_P(Language, LowerCasedThenOneOfFive) {
  const auto& c = GetParam();
  auto got = zelk::transcriber_language(c.given);
  // Must stop the test on a mismatch: the next line reads the value or the error according to
  // c.ok, and reading the one that isn't there is undefined.
  ASSERT_EQ(got.has_value(), c.ok);
  EXPECT_EQ(c.ok ? *got : got.error(), c.answer);
}

// Blanks aren't trimmed, so " en" is refused. The error quotes the lower-cased text: "PT" is
// reported as 'pt', and "ÉS" as 'és', so letters outside ASCII are lowered too.
INSTANTIATE_TEST_SUITE_P(Cases, Language,
                         testing::Values(LanguageCase{"en", "en", true}, LanguageCase{"EN", "en", true},
                                         LanguageCase{"Ru", "ru", true}, LanguageCase{"ES", "es", true},
                                         LanguageCase{"fR", "fr", true}, LanguageCase{"DE", "de", true},
                                         LanguageCase{" en", "unsupported language ' en'", false},
                                         LanguageCase{"en ", "unsupported language 'en '", false},
                                         LanguageCase{"pt", "unsupported language 'pt'", false},
                                         LanguageCase{"PT", "unsupported language 'pt'", false},
                                         LanguageCase{"", "unsupported language ''", false},
                                         LanguageCase{"ÉS", "unsupported language 'és'", false},
                                         LanguageCase{"РУ", "unsupported language 'ру'", false}));

struct LowerCase {
  const char* in;
  const char* out;
};

class Lowercase : public testing::TestWithParam<LowerCase> {};

TEST_P(Lowercase, FullUnicodeMapping) { EXPECT_EQ(os::to_lower_unicode(GetParam().in), GetParam().out); }

// The cases that a letter-by-letter table would miss: "İ" becomes two code points, and a capital
// sigma becomes "ς" at the end of a word but "σ" at its start or alone. "𐐀" lies beyond the 16-bit
// range.
INSTANTIATE_TEST_SUITE_P(Cases, Lowercase,
                         testing::Values(LowerCase{"ABC xyz 123", "abc xyz 123"}, LowerCase{"ÀÉÎÕÜ", "àéîõü"},
                                         LowerCase{"ŁĄĘŹ", "łąęź"}, LowerCase{"ПРИВЕТ Ёж", "привет ёж"},
                                         LowerCase{"İ", "i\u0307"}, LowerCase{"ΟΔΟΣ ΣΑ", "οδος σα"},
                                         LowerCase{"Σ", "σ"}, LowerCase{"ǅ", "ǆ"}, LowerCase{"Ａ", "ａ"},
                                         LowerCase{"𐐀", "𐐨"}, LowerCase{"ß", "ß"}));

// Most calls here are wrong in one way or in two. Where two things are wrong, the text that comes
// back shows which check runs first.
TEST(Transcribe, ChecksRunInOrderWithTheirTexts) {
  TranscribeFixture f;
  // Language before the model.
  EXPECT_EQ(f.transcribe(mono16k(6400), "PT", std::nullopt, "tiny").error(), "unsupported language 'pt'");
  EXPECT_EQ(f.transcribe(mono16k(6400), "en", std::nullopt, "tiny").error(), "unknown voice model 'tiny'");
  // Unlike the language, the model name is compared exactly, so a capital letter makes it unknown.
  EXPECT_EQ(f.transcribe(mono16k(6400), "en", std::nullopt, "Small").error(), "unknown voice model 'Small'");
  // A model file one byte short is not downloaded.
  fs::resize_file(f.models / "ggml-base.bin", zelk::model_catalogue()[1].size - 1);
  EXPECT_EQ(f.transcribe(mono16k(6400), "en", std::nullopt, "base").error(), "speech model is not downloaded yet");
  // The model before the resource folder.
  auto no_resources = [] { return std::expected<fs::path, std::string>(std::unexpected("no such folder")); };
  // The base model is still one byte short from the step above, so both the model and the lookup
  // would fail here.
  EXPECT_EQ(f.transcribe(mono16k(6400), "en", std::nullopt, "base", no_resources).error(),
            "speech model is not downloaded yet");
  // Without a model name the default one is used, and its file is still complete. The check passes
  // on to the lookup, whose own text is appended to the message.
  EXPECT_EQ(f.transcribe(mono16k(6400), "en", std::nullopt, std::nullopt, no_resources).error(),
            "cannot locate app resources: no such folder");
  // The transcriber missing, or a folder in its place.
  const auto exe = f.transcriber();
  fs::remove(exe);
  const std::string missing = std::string(zelk::whisper_cli_name()) + " not found at " + exe.string() +
                              " (run scripts/fetch-whisper and rebuild)";
  EXPECT_EQ(f.transcribe(mono16k(6400)).error(), missing);
  // Possible only because the file was removed above. The same message is expected for a folder as
  // for nothing, so it isn't enough that the path exists.
  fs::create_directory(exe);
  EXPECT_EQ(f.transcribe(mono16k(6400)).error(), missing);
  EXPECT_TRUE(f.leftovers().empty());
}

TEST(Transcribe, BlankPromptMeansTheVocabularyPrompt) {
  TranscribeFixture f;
  // Built with "fr" while the call below gives "FR". build_prompt compares codes exactly, so the
  // two agree only if the language is lower-cased before the prompt is built.
  const auto vocabulary_prompt = zelk::build_prompt("fr", zelk::read_vocabulary(f.resources_dir.path() / "vorn-vocab.txt"));
  // With an empty prompt the search below would be satisfied by "--prompt " alone.
  ASSERT_FALSE(vocabulary_prompt.empty());
  // U+3000 is the ideographic space, so a prompt is judged blank by Unicode and not just by ASCII
  // blanks.
  for (std::optional<std::string> blank : {std::optional<std::string>(), std::optional<std::string>(" \r\n\t\u3000 ")}) {
    auto out = f.transcribe(mono16k(8000), "FR", blank);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_NE(out->text.find("--prompt " + vocabulary_prompt), std::string::npos) << out->text;
  }
  // A prompt of one's own replaces the vocabulary prompt and isn't added to it. Its outer blanks
  // don't show in the result, because transcript lines are trimmed before they are joined.
  auto own = f.transcribe(mono16k(8000), "fr", "  Meet at the bridge \n");
  ASSERT_TRUE(own.has_value()) << own.error();
  EXPECT_NE(own->text.find("--prompt Meet at the bridge"), std::string::npos) << own->text;
  EXPECT_EQ(own->text.find(vocabulary_prompt), std::string::npos) << own->text;
}

#ifndef _WIN32
TEST(Transcribe, FailedTranscriberLeavesNoTemporaryFile) {
  TranscribeFixture f;
  fs::remove(f.transcriber());
  // A shell script takes the transcriber's place, which is why this test is left out on Windows.
  // It needs the execute permission set below; without it the run would fail at the start and the
  // text on standard error would never be written.
  testing_support::write_file(f.transcriber(), "#!/bin/sh\necho 'model file is damaged' >&2\nexit 3\n");
  fs::permissions(f.transcriber(), fs::perms::owner_all);
  auto out = f.transcribe(mono16k(8000));
  ASSERT_FALSE(out.has_value());
  EXPECT_NE(out.error().find("model file is damaged"), std::string::npos) << out.error();
  EXPECT_TRUE(f.leftovers().empty());
}
#endif

}  // namespace
