// The platform commands through the command table, as a page calls them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "os/autostart.hpp"
#include "platform/start_with_os.hpp"
#include "support.hpp"

namespace {

using testing_support::TestApp;

// The answers are compared as exact text, so the order of the keys counts as well as their values.
TEST(PlatformCommands, InformationAnswers) {
  TestApp app;
  auto info = app.call("app_info");
  EXPECT_TRUE(info.ok);
  EXPECT_EQ(info.json, R"({"variant":"direct","version":"1.0.0"})");
  auto install = app.call("install_info");
  EXPECT_TRUE(install.ok);
  EXPECT_EQ(install.json, R"({"other_instance_running":false,"direct_install_present":false})");
}

TEST(PlatformCommands, MicrophoneAnswersAStatus) {
#ifndef _WIN32
  // No sound server of the user's is asked (or started): a private address nobody serves.
  testing_support::TempDir none;
  // Set before the commands run, so that the sound client looks for its server at a socket path in
  // the fresh temporary folder.
  setenv("PULSE_SERVER", ("unix:" + (none.path() / "native").string()).c_str(), 1);
#endif
  TestApp app;
  // Which status comes back depends on the machine, so the test accepts the whole set and checks
  // only that the answer is one of its members.
  const std::set<std::string> statuses = {R"({"status":"disabled_global"})", R"({"status":"denied_app"})",
                                          R"({"status":"denied_desktop"})",  R"({"status":"pending"})",
                                          R"({"status":"no_device"})",       R"({"status":"ok"})"};
  for (const char* command : {"mic_status", "mic_request"}) {
    auto r = app.call(command);
    EXPECT_TRUE(r.ok) << command;
    EXPECT_EQ(statuses.count(r.json), 1u) << command << " " << r.json;
    EXPECT_EQ(r.count, 1) << command;
  }
#ifndef _WIN32
  // The variable belongs to the whole process and would otherwise reach later tests, pointing into
  // a folder that is gone.
  unsetenv("PULSE_SERVER");
#endif
}

TEST(PlatformCommands, SettingsPagesGoToTheOpener) {
#ifndef _WIN32
  // No desktop settings program: every address reaches the opener.
  testing_support::TempDir empty;
  // Copied into a string before setenv, as the pointer from getenv may no longer be valid once the
  // variable changes.
  std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", empty.path().c_str(), 1);
#endif
  TestApp app;
  for (const char* command : {"open_mic_settings", "open_apps_settings", "open_startup_settings"}) {
    auto r = app.call(command);
    EXPECT_TRUE(r.ok) << command;
    EXPECT_EQ(r.json, "null") << command;
  }
  auto urls = app.backend().opened_urls();
  // Stops the test here on a wrong count, since the lines below index the list. The addresses must
  // come in the order of the commands.
  ASSERT_EQ(urls.size(), 3u);
  EXPECT_EQ(urls[0], "ms-settings:privacy-microphone");
  EXPECT_EQ(urls[1], "ms-settings:appsfeatures");
#ifdef _WIN32
  EXPECT_EQ(urls[2], "ms-settings:startupapps");
#else
  EXPECT_TRUE(urls[2].starts_with("file://")) << "the autostart folder stands for the start-up programs";
  setenv("PATH", old.c_str(), 1);
#endif
}

TEST(PlatformCommands, StartupSwitchTakesABoolean) {
  TestApp app;
  testing_support::TempDir where;
  // Registers an entry under a test name, so that switching it on and off does not touch the
  // program's real start-up entry.
  app.app().states().manage(std::make_shared<os::Autostart>("VORN ZELK Test Entry", where.path() / "vorn-zelk",
                                                            std::vector<std::string>{"--autostart"}));
  // The text "true" is not converted to a boolean; the command refuses it before acting.
  auto refused = app.call("startup_set_enabled", {{"enabled", "true"}});
  EXPECT_FALSE(refused.ok);
  // The error is a JSON string and is parsed to undo its escapes. Only the start is compared,
  // because the rest describes the type mismatch in words this test does not fix.
  EXPECT_TRUE(nlohmann::json::parse(refused.json).get<std::string>().starts_with(
      "invalid args `enabled` for command `startup_set_enabled`: "));
  auto missing = app.call("startup_set_enabled");
  // The quotes at both ends belong to the expected text, as the answer is compared in its JSON
  // form.
  EXPECT_EQ(missing.json, R"("invalid args `enabled` for command `startup_set_enabled`: )"
                          R"(command startup_set_enabled missing required key enabled")");
  // Reading the state after both refusals shows that neither switched the entry on.
  EXPECT_EQ(app.call("startup_state").json, R"({"enabled":false,"state":"disabled"})") << "nothing was written";
  EXPECT_EQ(app.call("startup_set_enabled", {{"enabled", true}}).json, R"({"enabled":true,"state":"enabled"})");
  EXPECT_EQ(app.call("startup_set_enabled", {{"enabled", false}}).json, R"({"enabled":false,"state":"disabled"})");
}

}  // namespace
