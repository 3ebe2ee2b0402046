// The Linux side of the platform services: the autostart desktop entry, the interface
// language, the settings pages, and the microphone status against a private PulseAudio.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../audio/private_pulse.hpp"
#include "os/autostart.hpp"
#include "os/desktop_entry.hpp"
#include "os/ui_language.hpp"
#include "platform/microphone.hpp"
#include "platform/settings_pages.hpp"
#include "platform/start_with_os.hpp"
#include "support.hpp"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable (or removes it, for nullptr) for the life of the object.
class EnvVar {
 public:
  // The old value is copied before the change, because setenv may invalidate what getenv returned.
  // An absent variable leaves old_ empty, which the destructor tells apart from a variable set to
  // an empty string.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DesktopEntry, ExecQuoting) {
  struct Row {
    std::vector<std::string> argv;
    std::string exec;
  };
  // Two layers of escaping apply. Quoting puts a backslash before a quote, backslash, dollar sign
  // or backtick, then the entry's string rules double each backslash. One backslash thus becomes
  // two and then four, and a quote ends up behind two. A line break or tab passes only the second
  // layer and gets a single backslash, while a percent sign is doubled because it starts a field
  // code.
  const Row rows[] = {
      {{"/opt/vorn/vorn-zelk", "--autostart"}, R"("/opt/vorn/vorn-zelk" "--autostart")"},
      {{"/home/a b/vorn zelk"}, R"("/home/a b/vorn zelk")"},
      {{"/x/say \"hi\""}, R"("/x/say \\"hi\\"")"},
      {{"/x/back\\slash"}, R"("/x/back\\\\slash")"},
      {{"/x/$HOME`id`"}, R"("/x/\\$HOME\\`id\\`")"},
      {{"/x/100%"}, R"("/x/100%%")"},
      {{"/x/it's;&|<>*?#()~"}, R"("/x/it's;&|<>*?#()~")"},
      {{"/x/line\nbreak\ttab"}, R"("/x/line\nbreak\ttab")"},
      {{"/x/é中"}, "\"/x/é中\""},
  };
  for (const auto& r : rows) {
    auto exec = os::desktop_exec_value(r.argv);
    ASSERT_TRUE(exec) << exec.error();
    EXPECT_EQ(*exec, r.exec) << r.argv[0];
  }
  EXPECT_FALSE(os::desktop_exec_value({"/x/\xff"})) << "not UTF-8";
  EXPECT_FALSE(os::desktop_exec_value({std::string("/x/\x01")})) << "a control character";
}

// The text covers a key in a foreign group, blanks around the equals sign, a trailing carriage
// return, a repeated key and a line without an equals sign. The false expected for Hidden shows
// that neither the foreign group nor the later repetition wins.
TEST(DesktopEntry, MainGroupKeys) {
  auto keys = os::desktop_entry_keys(
      "# c\n[Other]\nHidden=true\n[Desktop Entry]\nName = VORN ZELK\nHidden= false \r\nHidden=true\nbroken\n");
  EXPECT_EQ(keys.at("Name"), "VORN ZELK");
  EXPECT_EQ(keys.at("Hidden"), "false") << "the main group's first occurrence";
  EXPECT_EQ(keys.count("broken"), 0u);
}

// Runs the start-up functions against an autostart folder in the test's own configuration folder.
// The program path holds blanks, an apostrophe and quotes, so the written entry exercises the
// quoting too.
class AutostartEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    app.app().states().manage(std::make_shared<os::Autostart>(zelk::autostart_entry_name, program,
                                                              std::vector<std::string>{"--autostart"}));
  }
  fs::path entry() const { return config() / "autostart" / "VORN ZELK.desktop"; }
  // Needs the variable to be set, since a path cannot be made from a null pointer; the app member
  // must therefore be alive.
  fs::path config() const { return std::getenv("XDG_CONFIG_HOME"); }
  // Success and failure both become one string, so a test can compare either with a single
  // expectation. The ordered JSON keeps the fields in a fixed order.
  std::string state() {
    auto s = zelk::startup_state(app.app());
    return s ? nlohmann::ordered_json(*s).dump() : "error: " + s.error();
  }
  std::string set(bool enabled) {
    auto s = zelk::startup_set_enabled(app.app(), enabled);
    return s ? nlohmann::ordered_json(*s).dump() : "error: " + s.error();
  }
  testing_support::TestApp app;  // a private XDG_CONFIG_HOME
  const fs::path program = "/opt/VORN ZELK/it's \"here\"/vorn-zelk";
};

const std::string on = R"({"enabled":true,"state":"enabled"})";
const std::string off = R"({"enabled":false,"state":"disabled"})";

TEST_F(AutostartEntry, EnableWritesTheEntry) {
  EXPECT_EQ(state(), off);
  EXPECT_EQ(set(true), on);
  // In the file each quote of the path stands behind two backslashes; the four in this literal are
  // C++ escaping.
  EXPECT_EQ(testing_support::read_file(entry()),
            "[Desktop Entry]\nType=Application\nName=VORN ZELK\n"
            "Exec=\"/opt/VORN ZELK/it's \\\\\"here\\\\\"/vorn-zelk\" \"--autostart\"\n");
  EXPECT_EQ(set(true), on) << "enabling again writes it afresh";
}

TEST_F(AutostartEntry, EnabledRule) {
  struct Row {
    const char* extra;
    bool enabled;
  };
  // Only the exact text true hides the entry, so Hidden=True leaves it enabled. The last row puts
  // Hidden=true in another group, where it does not count.
  const Row rows[] = {
      {"", true},
      {"Hidden=true\n", false},
      {"Hidden = true\n", false},
      {"Hidden=false\n", true},
      {"Hidden=True\n", true},
      {"X-GNOME-Autostart-enabled=false\n", false},
      {"X-GNOME-Autostart-enabled=true\n", true},
      {"[Desktop Action x]\nHidden=true\n", true},
  };
  for (const auto& r : rows) {
    fs::create_directories(entry().parent_path());
    // Each row replaces the whole file, so no key is carried over from the row before.
    testing_support::write_file(entry(), std::string("[Desktop Entry]\nType=Application\nExec=x\n") + r.extra);
    EXPECT_EQ(state(), r.enabled ? on : off) << r.extra;
  }
  EXPECT_EQ(set(true), on) << "enable writes the entry afresh, without Hidden";
}

TEST_F(AutostartEntry, DisableDeletesTheEntry) {
  ASSERT_EQ(set(true), on);
  EXPECT_EQ(set(false), off);
  EXPECT_FALSE(fs::exists(entry()));
  // Disabling is not idempotent: the second call reports the system's error for the missing file.
  EXPECT_EQ(set(false), "error: No such file or directory") << "deleting a missing entry fails";
}

TEST(InterfaceLanguage, FromTheLocaleVariables) {
  struct Row {
    const char *all, *messages, *lang;
    const char* code;
  };
  // LC_ALL wins over LC_MESSAGES, which wins over LANG, and an empty variable counts as unset. The
  // code is the part before the first underscore, dot or at sign in lower case, so de_CH.UTF-8
  // gives de and C.UTF-8 gives c.
  const Row rows[] = {
      {"de_CH.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de"},
      {"", "es_MX.UTF-8", "ru_RU.UTF-8", "es"},
      {nullptr, nullptr, "pt_BR.UTF-8", "pt"},
      {nullptr, nullptr, "zh_CN", "zh"},
      {nullptr, nullptr, "fr@euro", "fr"},
      {nullptr, nullptr, "C.UTF-8", "c"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const auto& r : rows) {
    // All three are set or removed in each row, so the tester's own locale cannot leak in; they
    // are restored at the end of the row.
    EnvVar a("LC_ALL", r.all), m("LC_MESSAGES", r.messages), l("LANG", r.lang);
    EXPECT_EQ(os::user_interface_language(), r.code) << (r.lang ? r.lang : "-");
  }
}

// A gnome-control-center of our own on PATH that writes down its arguments.
class SettingsPagesLinux : public ::testing::Test {
 protected:
  void add_settings_program() {
    fs::create_directories(bin.path());
    auto script = bin.path() / "gnome-control-center";
    // The script works even with PATH narrowed to this folder, as the interpreter is named by its
    // full path and echo is built into the shell.
    testing_support::write_file(script, "#!/bin/sh\necho \"$@\" >> '" + (bin.path() / "args").string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
  }
  // The settings program may still be running when the call returns, so this polls up to 400 times
  // 25 ms, about 10 seconds. An empty string means that the file did not appear.
  std::string args_seen() {
    auto f = bin.path() / "args";
    for (int i = 0; i < 400 && !fs::exists(f); ++i) usleep(25000);
    return fs::exists(f) ? testing_support::read_file(f) : "";
  }
  testing_support::TestApp app;
  testing_support::TempDir bin;
};

TEST_F(SettingsPagesLinux, WithoutTheDesktopsPanels) {
  // The folder holds no settings program here, so each address must fall through to the opener.
  EnvVar path("PATH", bin.path().c_str());
  auto config = fs::path(std::getenv("XDG_CONFIG_HOME"));
  struct Row {
    std::string_view address;
    std::string opened;
  };
  // The start-up address is turned into the autostart folder's file address; the other two reach
  // the opener as they are.
  const Row rows[] = {
      {zelk::startup_settings_address, "file://" + (config / "autostart").string()},
      {zelk::mic_settings_address, "ms-settings:privacy-microphone"},
      {zelk::apps_settings_address, "ms-settings:appsfeatures"},
  };
  for (const auto& r : rows) {
    auto before = app.backend().opened_urls().size();
    EXPECT_TRUE(zelk::open_settings_uri(app.app(), r.address));
    auto urls = app.backend().opened_urls();
    ASSERT_EQ(urls.size(), before + 1);
    EXPECT_EQ(urls.back(), r.opened);
  }
  EXPECT_TRUE(fs::is_directory(config / "autostart")) << "the folder exists to be opened";
}

TEST_F(SettingsPagesLinux, TheDesktopsOwnPanels) {
  add_settings_program();
  EnvVar path("PATH", bin.path().c_str());
  // The call must succeed before the wait for the arguments makes sense.
  ASSERT_TRUE(zelk::open_settings_uri(app.app(), zelk::mic_settings_address));
  EXPECT_EQ(args_seen(), "privacy\n");
  EXPECT_TRUE(app.backend().opened_urls().empty()) << "the opener is not used";
}

// Starts a private server with 16-bit stereo at 48000 Hz; the flag decides whether it offers a
// microphone.
std::unique_ptr<testing_support::PrivatePulse> start_pulse(bool microphone) {
  return std::make_unique<testing_support::PrivatePulse>(
      ZELK_SOURCE_DIR "/tests/audio/private-pulse", ZELK_TEST_BINARY_DIR,
      testing_support::PrivatePulse::Options{"s16le", 48000, 2, microphone});
}

TEST(MicrophoneLinux, StatusFromTheSoundServer) {
  {
    // The scope ends this server before the next one starts, so the second status cannot come from
    // the first.
    auto pulse = start_pulse(false);
    ASSERT_TRUE(pulse->ok());
    EXPECT_EQ(zelk::microphone_status(), "no_device") << "an output's monitor is no microphone";
  }
  {
    auto pulse = start_pulse(true);
    ASSERT_TRUE(pulse->ok());
    EXPECT_EQ(zelk::microphone_status(), "ok");
  }
}

}  // namespace
