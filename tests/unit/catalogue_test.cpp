#include <gtest/gtest.h>

#include <fstream>

#include "os/files.hpp"
#include "support.hpp"
#include "voice/catalogue.hpp"

using namespace testing_support;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {
std::string expected_status(TestApp& t, const char* model, bool downloaded, std::uint64_t size, bool downloading) {
  auto file = std::string(model) == "small" ? "ggml-small.bin" : "ggml-base.bin";
  nlohmann::ordered_json j;
  j["model"] = model;
  j["downloaded"] = downloaded;
  j["path"] = os::path_to_utf8_lossy(t.app_dir() / "models" / file);
  j["size_bytes"] = size;
  j["downloading"] = downloading;
  return j.dump();
}

void make_sized(const fs::path& p, std::uint64_t size) {
  fs::create_directories(p.parent_path());
  { std::ofstream(p, std::ios::binary | std::ios::trunc); }
  fs::resize_file(p, size);
}
}  // namespace

TEST(Catalogue, RowsAndAddresses) {
  auto rows = zelk::model_catalogue();
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& r : rows) {
    EXPECT_TRUE(std::string_view(r.url).starts_with("https://huggingface.co/")) << r.url;
    EXPECT_TRUE(std::string_view(r.url).ends_with(std::string("/") + std::string(r.file_name)));
    EXPECT_EQ(r.digest.size(), 64u);
  }
  EXPECT_EQ(&zelk::model_spec(std::nullopt)->get(), &rows[0]) << "references, not copies";
}

TEST(Catalogue, StatusByName) {
  TestApp t;
  const std::string small = expected_status(t, "small", false, 487601967, false);
  EXPECT_EQ(t.call("voice_model_status").json, small);
  EXPECT_EQ(t.call("voice_model_status", {{"model", nullptr}}).json, small);
  EXPECT_EQ(t.call("voice_model_status", {{"model", "small"}}).json, small);
  EXPECT_EQ(t.call("voice_model_status", {{"model", "base"}}).json,
            expected_status(t, "base", false, 147951465, false));
  for (std::string bad : {"Small", " small", "small ", "tiny", "", "small\n", "ggml-small.bin"}) {
    auto r = t.call("voice_model_status", {{"model", bad}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.json, json("unknown voice model '" + bad + "'").dump());
  }
  EXPECT_FALSE(fs::exists(t.app_dir())) << "the status creates nothing";
}

TEST(Catalogue, DownloadedOnlyForARegularFileOfTheExactSize) {
  TestApp t;
  auto file = t.app_dir() / "models" / "ggml-base.bin";
  const std::uint64_t size = 147951465;
  struct Case {
    std::function<void()> prepare;
    bool downloaded;
    const char* what;
  };
  const Case cases[] = {
      {[&] { make_sized(file, size - 1); }, false, "one byte short"},
      {[&] { make_sized(file, size + 1); }, false, "one byte long"},
      {[&] { make_sized(file, size); }, true, "right size, content never checked"},
      {[&] { fs::create_directories(file); }, false, "a folder in place of the file"},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove_all(t.app_dir() / "models", ec);
    c.prepare();
    EXPECT_EQ(t.call("voice_model_status", {{"model", "base"}}).json,
              expected_status(t, "base", c.downloaded, size, false))
        << c.what;
  }
}

TEST(Catalogue, DownloadingFlagIsSharedByBothModels) {
  TestApp t;
  t.app().state<zelk::VoiceState>()->downloading = true;
  EXPECT_EQ(t.call("voice_model_status").json, expected_status(t, "small", false, 487601967, true));
  EXPECT_EQ(t.call("voice_model_status", {{"model", "base"}}).json,
            expected_status(t, "base", false, 147951465, true));
}

#ifndef _WIN32
TEST(Catalogue, PathsThatAreNotUtf8AreReportedLossily) {
  EXPECT_EQ(os::path_to_utf8_lossy("/a/bad\xff/c"), "/a/bad\xEF\xBF\xBD/c");
}
#endif
