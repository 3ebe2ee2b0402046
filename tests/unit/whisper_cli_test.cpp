// The transcriber run with the real whisper-cli (built by scripts/fetch-whisper) on espeak-ng
// speech, with a weightless model: the model's header and vocabulary without tensors, which
// whisper.cpp loads as an empty model for tests. It runs the whole pipeline and prints nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support.hpp"
#include "voice/temp_file.hpp"
#include "voice/transcriber.hpp"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const fs::path whisper_cli = fs::path(ZELK_SOURCE_DIR) / "resources" / "whisper" / "whisper-cli";

void put32(std::ofstream& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The hyper-parameters of the multilingual tiny model, zero mel filters and a vocabulary of
// placeholder tokens (with the few that the decoder looks up by text), then no tensors.
void write_weightless_model(const fs::path& p) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  put32(out, 0x67676d6c);  // "ggml"
  for (std::uint32_t v : {51865u, 1500u, 384u, 6u, 4u, 448u, 384u, 6u, 4u, 80u, 1u}) put32(out, v);
  put32(out, 80);
  put32(out, 201);
  out.write(std::string(80 * 201 * 4, '\0').data(), 80 * 201 * 4);
  std::vector<std::string> tokens{" ", " -", " '"};
  while (tokens.size() < 50257) tokens.push_back(fmt::format("w{}", tokens.size()));
  put32(out, static_cast<std::uint32_t>(tokens.size()));
  for (const auto& t : tokens) {
    put32(out, static_cast<std::uint32_t>(t.size()));
    out.write(t.data(), static_cast<std::streamsize>(t.size()));
  }
}

bool have(const char* tool) { return std::system(fmt::format("command -v {} >/dev/null 2>&1", tool).c_str()) == 0; }

struct Models {
  TempDir tmp;
  fs::path dir = tmp.path() / "models";
  Models() {
    fs::create_directories(dir);
    write_weightless_model(dir / "ggml-small.bin");
  }
  // Spoken text as the recording's format: 16 kHz, mono, 16-bit.
  void speak(const std::string& name, const std::string& text) const {
    const auto raw = tmp.path() / "speech-22k.wav";
    const auto cmd = fmt::format("espeak-ng -w '{}' '{}' && sox '{}' -r 16000 -c 1 -b 16 '{}'", raw.string(), text,
                                 raw.string(), (dir / name).string());
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    return out;
  }
};

}  // namespace

class WhisperCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_regular_file(whisper_cli)) GTEST_SKIP() << "no " << whisper_cli << " (run scripts/fetch-whisper)";
    if (!have("espeak-ng") || !have("sox")) GTEST_SKIP() << "espeak-ng and sox make the speech";
  }
};

TEST_F(WhisperCli, SpeechWithTheWeightlessModel) {
  Models m;
  struct Case {
    std::string prompt;
  };
  const Case cases[] = {{""}, {zelk::build_prompt("en", "VORN ZELK")}, {"two\r\nlines"}};
  for (const auto& c : cases) {
    {
      zelk::TempFile wav(m.dir / "vorn-zelk-voice-1-2.wav");
      zelk::TempFile args(m.dir / "vorn-zelk-voice-1-2.args");
      m.speak("vorn-zelk-voice-1-2.wav", "I need help at the station");
      auto r = zelk::run_whisper(whisper_cli, m.dir, "ggml-small.bin", "vorn-zelk-voice-1-2.wav", args.path(), "en",
                                 c.prompt);
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, "") << "a model without weights hears nothing";
    }
    EXPECT_EQ(m.names(), std::vector<std::string>{"ggml-small.bin"});
  }
}

TEST_F(WhisperCli, MissingModel) {
  Models m;
  {
    zelk::TempFile wav(m.dir / "vorn-zelk-voice-1-3.wav");
    zelk::TempFile args(m.dir / "vorn-zelk-voice-1-3.args");
    m.speak("vorn-zelk-voice-1-3.wav", "hello");
    auto r = zelk::run_whisper(whisper_cli, m.dir, "ggml-base.bin", "vorn-zelk-voice-1-3.wav", args.path(), "en", "");
    ASSERT_FALSE(r);
    const std::string head = "whisper-cli failed (exit code: ";
    EXPECT_TRUE(r.error().starts_with(head)) << r.error();
    const auto colon = r.error().find("): ");
    ASSERT_NE(colon, std::string::npos) << r.error();
    EXPECT_NE(r.error().substr(head.size(), colon - head.size()), "0");
    EXPECT_GT(r.error().size(), colon + 3) << "the tail of standard error: " << r.error();
  }
  EXPECT_EQ(m.names(), std::vector<std::string>{"ggml-small.bin"});
}
