// The platform services over the real Windows API under Wine, the registry seeded with reg.exe.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "os/audio_capture.hpp"
#include "os/autostart.hpp"
#include "os/package_identity.hpp"
#include "os/registry.hpp"
#include "os/settings_pages.hpp"
#include "os/shell_open.hpp"
#include "platform/microphone.hpp"
#include "platform/start_with_os.hpp"
#include "platform/web_view_runtime.hpp"
#include "support.hpp"
#include "wine_registry.hpp"

using testing_support::reg_add;
using testing_support::reg_delete_key;
using testing_support::reg_delete_value;

namespace {

// Written with the root names that reg.exe takes. The position of a key here matches the position
// in Row::at below.
const std::wstring runtime_keys[] = {
    L"HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    L"HKLM\\SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    L"HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
};

struct Value {
  std::wstring type;  // empty: no value
  std::wstring data;
};

TEST(WebViewRuntime, VersionRule) {
  struct Row {
    const char* what;
    Value at[3];
    bool registered;
  };
  const Row rows[] = {
      {"nothing anywhere", {{}, {}, {}}, false},
      {"0.0.0.0 first, a version third", {{L"REG_SZ", L"0.0.0.0"}, {}, {L"REG_SZ", L"120.0.2210.91"}}, true},
      {"empty in all three", {{L"REG_SZ", L""}, {L"REG_SZ", L""}, {L"REG_SZ", L""}}, false},
      {"0.0.0.0 in all three", {{L"REG_SZ", L"0.0.0.0"}, {L"REG_SZ", L"0.0.0.0"}, {L"REG_SZ", L"0.0.0.0"}}, false},
      {"REG_EXPAND_SZ does not count", {{L"REG_EXPAND_SZ", L"120.0.2210.91"}, {}, {}}, false},
      {"a number does not count", {{}, {L"REG_DWORD", L"1"}, {}}, false},
      {"0.0.0.0.1 counts", {{}, {L"REG_SZ", L"0.0.0.0.1"}, {}}, true},
      {"0.0.0.0 with a leading blank counts", {{}, {}, {L"REG_SZ", L" 0.0.0.0"}}, true},
      {"a version in the second only", {{}, {L"REG_SZ", L"119.0.1"}, {}}, true},
  };
  for (const auto& row : rows) {
    for (int i = 0; i < 3; ++i) {
      // Deleting the key first keeps a value from an earlier row out of this one, also where this
      // row stores nothing.
      reg_delete_key(runtime_keys[i]);
      if (!row.at[i].type.empty()) ASSERT_EQ(reg_add(runtime_keys[i], L"pv", row.at[i].type, row.at[i].data), 0u);
    }
    EXPECT_EQ(zelk::runtime_version_registered(), row.registered) << row.what;
  }
  // The keys lie in the shared Wine registry and would otherwise be seen by later tests.
  for (const auto& k : runtime_keys) reg_delete_key(k);
}

TEST(Registry, ReadsStringValues) {
  const std::wstring key = L"HKCU\\Software\\ZelkTest\\Strings";
  reg_delete_key(key);
  reg_add(key, L"plain", L"REG_SZ", L"Grüße 中文");
  reg_add(key, L"empty", L"REG_SZ", L"");
  // This is the longest text that can be read: 511 characters and the terminator make 512 units.
  // With one character more the read gives no value at all, not a shortened one.
  reg_add(key, L"max", L"REG_SZ", std::wstring(511, L'x'));
  reg_add(key, L"over", L"REG_SZ", std::wstring(512, L'x'));
  reg_add(key, L"expand", L"REG_EXPAND_SZ", L"%PATH%");
  reg_add(key, L"number", L"REG_DWORD", L"7");
  // A lone surrogate cannot pass a command line intact; the API writes it.
  const wchar_t lone[] = {L'a', 0xD800, L'b', 0};
  // The size is in bytes and includes the terminator. The expected bytes EF BF BD are U+FFFD in
  // UTF-8, so the unpaired surrogate is replaced and the letters around it survive.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\ZelkTest\\Strings", L"lone", REG_SZ, lone, sizeof lone),
            ERROR_SUCCESS);
  struct Row {
    const char* name;
    std::optional<std::string> text;
  };
  // An empty text is a value and differs from none. The expandable string and the number exist but
  // have the wrong type, so they read like a missing value.
  const Row rows[] = {
      {"plain", "Grüße 中文"},
      {"empty", ""},
      {"max", std::string(511, 'x')},
      {"over", std::nullopt},
      {"expand", std::nullopt},
      {"number", std::nullopt},
      {"lone", "a\xEF\xBF\xBD" "b"},
      {"missing", std::nullopt},
  };
  for (const auto& r : rows)
    EXPECT_EQ(os::read_registry_string(os::RegistryRoot::current_user, "Software\\ZelkTest\\Strings", r.name), r.text)
        << r.name;
  EXPECT_EQ(os::read_registry_string(os::RegistryRoot::current_user, "Software\\ZelkTest\\Missing", "plain"),
            std::nullopt);
  EXPECT_EQ(os::read_registry_string(os::RegistryRoot::local_machine, "Software\\ZelkTest\\Strings", "plain"),
            std::nullopt)
      << "the root counts";
  reg_delete_key(key);
}

// Has no root in front, as the same path is used below the machine and the user root.
const std::wstring consent = L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\microphone";

// A Deny for the machine or the user decides first, for packaged and unpackaged programs alike.
// Then the program's own consent counts: the key with the family name if packaged, NonPackaged
// otherwise. The device is looked for only when nothing denied access. A packaged program without
// an Allow is pending, but only if a device exists; without one the answer is no_device.
TEST(Microphone, ConsentRules) {
  struct Row {
    const char* what;
    std::optional<std::wstring> machine, user, non_packaged, own;
    std::optional<std::u16string> family;
    bool device;
    const char* status;
    bool device_checked;
  };
  // The same name is the subkey that receives the row's own value below, so the status code finds
  // it through the family name.
  const std::u16string family = u"Vorn.Zelk_8wekyb3d8bbwe";
  // Holds an unpaired surrogate. The row using it stores Allow under the package key and Deny
  // under NonPackaged, so denied_desktop proves that the unpackaged path was taken.
  const std::u16string broken = {u'V', char16_t(0xD800), u'Z'};
  const Row rows[] = {
      {"machine Deny beats the user's Allow", L"Deny", L"Allow", L"Allow", {}, {}, true, "disabled_global", false},
      {"user Deny", {}, L"Deny", {}, {}, {}, true, "disabled_global", false},
      {"user Deny, packaged", {}, L"Deny", {}, L"Allow", family, true, "disabled_global", false},
      {"nothing stored, a device", {}, {}, {}, {}, {}, true, "ok", true},
      {"nothing stored, no device", {}, {}, {}, {}, {}, false, "no_device", true},
      {"desktop Prompt means nothing unpackaged", {}, {}, L"Prompt", {}, {}, true, "ok", true},
      {"desktop Deny", L"Allow", L"Allow", L"Deny", {}, {}, true, "denied_desktop", false},
      {"deny in lower case denies nothing", L"deny", L"deny", L"deny", {}, {}, true, "ok", true},
      {"Deny with a blank denies nothing", L"Deny ", {}, L"Deny ", {}, {}, false, "no_device", true},
      {"packaged, no value of its own, a device", {}, {}, {}, {}, family, true, "pending", true},
      {"packaged, no value of its own, no device", {}, {}, {}, {}, family, false, "no_device", true},
      {"packaged Prompt", {}, {}, {}, L"Prompt", family, true, "pending", true},
      {"packaged Deny", {}, {}, L"Allow", L"Deny", family, true, "denied_app", false},
      {"packaged Allow", {}, {}, {}, L"Allow", family, true, "ok", true},
      {"packaged Allow, no device", {}, {}, {}, L"Allow", family, false, "no_device", true},
      {"packaged: the desktop value does not count", {}, {}, L"Deny", {}, family, true, "pending", true},
      {"a family name that is not UTF-16 is no package", {}, {}, L"Deny", L"Allow", broken, true, "denied_desktop", false},
  };
  const std::wstring hklm = L"HKLM\\" + consent, hkcu = L"HKCU\\" + consent;
  for (const auto& r : rows) {
    // Both stores are emptied first, since an absent value is itself a case and must not be filled
    // by the row before.
    reg_delete_key(hklm);
    reg_delete_key(hkcu);
    if (r.machine) ASSERT_EQ(reg_add(hklm, L"Value", L"REG_SZ", *r.machine), 0u);
    if (r.user) ASSERT_EQ(reg_add(hkcu, L"Value", L"REG_SZ", *r.user), 0u);
    if (r.non_packaged) ASSERT_EQ(reg_add(hkcu + L"\\NonPackaged", L"Value", L"REG_SZ", *r.non_packaged), 0u);
    if (r.own) ASSERT_EQ(reg_add(hkcu + L"\\Vorn.Zelk_8wekyb3d8bbwe", L"Value", L"REG_SZ", *r.own), 0u);
    int checks = 0;
    // The registry is really read, while package identity and device are made up by the row. That
    // allows packaged cases in a process without a package.
    zelk::MicrophoneSources sources{os::read_registry_string, [&] { return r.family; },
                                    [&] {
                                      ++checks;
                                      return r.device;
                                    }};
    EXPECT_EQ(zelk::microphone_status(sources), r.status) << r.what;
    // Checks that a denial answers without looking for a device, and that the other cases do look.
    EXPECT_EQ(checks > 0, r.device_checked) << r.what;
  }
  // A Deny left behind would change the status that other tests read from the system's own
  // sources.
  reg_delete_key(hklm);
  reg_delete_key(hkcu);
}

TEST(Microphone, NoPackageIdentityUnderWine) {
  EXPECT_EQ(os::package_family_name(), std::nullopt);
  reg_delete_key(L"HKLM\\" + consent);
  reg_delete_key(L"HKCU\\" + consent);
  // This value counts only for an unpackaged program, so the expected status also confirms that no
  // package identity was found.
  ASSERT_EQ(reg_add(L"HKCU\\" + consent + L"\\NonPackaged", L"Value", L"REG_SZ", L"Deny"), 0u);
  EXPECT_EQ(zelk::microphone_status(), "denied_desktop") << "the system's own sources";
  reg_delete_key(L"HKCU\\" + consent);
}

TEST(Microphone, DeviceCheckFailuresCountAsPresent) {
  using Count = std::expected<unsigned, std::string>;
  // Only a successful count of zero means that no device is present. An error or an exception
  // counts as present, so a failing audio service does not look like a missing microphone.
  struct Row {
    const char* what;
    std::function<Count()> count;
    bool present;
  };
  const Row rows[] = {
      {"none", [] { return Count(0u); }, false},
      {"two", [] { return Count(2u); }, true},
      {"the audio service cannot be reached", [] { return Count(std::unexpected(std::string("CoCreateInstance"))); }, true},
      {"the count throws", []() -> Count { throw std::runtime_error("boom"); }, true},
  };
  for (const auto& r : rows) EXPECT_EQ(zelk::capture_device_present(r.count), r.present) << r.what;
  // The count runs on a thread of its own, never on the caller's.
  DWORD caller = GetCurrentThreadId(), counted = caller;
  // The id variable starts as the caller's own, so the check below also fails if the count was not
  // run at all.
  zelk::capture_device_present([&] {
    counted = GetCurrentThreadId();
    return Count(1u);
  });
  EXPECT_NE(counted, caller);
}

const std::wstring run_key = L"HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring approved_key = L"HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Reads the value with the plain API, independent of the code under test. The flag admits only
// REG_SZ, and RegGetValueW ends such text with a null, so the buffer can be used as a string. A
// longer text than the buffer holds gives nothing.
std::optional<std::wstring> run_value() {
  wchar_t buf[1024];
  DWORD bytes = sizeof buf;
  if (RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", L"VORN ZELK",
                   RRF_RT_REG_SZ, nullptr, buf, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(buf);
}

// Takes any type and returns the raw bytes. The vector starts with room for 256 and is cut to the
// size reported, so comparisons cover the length as well.
std::optional<std::vector<BYTE>> approved_value() {
  std::vector<BYTE> data(256);
  DWORD bytes = static_cast<DWORD>(data.size());
  DWORD type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run",
                   L"VORN ZELK", RRF_RT_ANY, &type, data.data(), &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  data.resize(bytes);
  return data;
}

// Works on the real registry places under the program's own entry name, so both values are removed
// before and after each test. The Autostart object gets a made-up program path with blanks in it.
class StartWithWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    reg_delete_value(run_key, L"VORN ZELK");
    reg_delete_value(approved_key, L"VORN ZELK");
    app.app().states().manage(std::make_shared<os::Autostart>(zelk::autostart_entry_name, program,
                                                              std::vector<std::string>{"--autostart"}));
  }
  void TearDown() override {
    reg_delete_value(run_key, L"VORN ZELK");
    reg_delete_value(approved_key, L"VORN ZELK");
  }
  // The ordered JSON keeps the field order, so the result can be compared with the texts on and
  // off.
  std::string state() {
    auto s = zelk::startup_state(app.app());
    if (!s) return "error: " + s.error();
    return nlohmann::ordered_json(*s).dump();
  }
  std::string set(bool enabled) {
    auto s = zelk::startup_set_enabled(app.app(), enabled);
    if (!s) return "error: " + s.error();
    return nlohmann::ordered_json(*s).dump();
  }
  const std::filesystem::path program = L"C:\\Program Files\\VORN ZELK\\vorn-zelk.exe";
  testing_support::TestApp app;
};

const std::string on = R"({"enabled":true,"state":"enabled"})";
const std::string off = R"({"enabled":false,"state":"disabled"})";

TEST_F(StartWithWindows, EnableWritesBothValues) {
  EXPECT_EQ(state(), off);
  EXPECT_EQ(set(true), on);
  // The program path is quoted because of its blanks; the argument stands unquoted.
  EXPECT_EQ(run_value(), L"\"C:\\Program Files\\VORN ZELK\\vorn-zelk.exe\" --autostart");
  // The approval is 12 bytes. Its last eight are zero, which the state rule reads as enabled.
  EXPECT_EQ(approved_value(), (std::vector<BYTE>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(StartWithWindows, SwitchedOffInTheSystemSettingsAndBackOn) {
  ASSERT_EQ(set(true), on);
  // What the system's start-up settings write when the member switches the entry off.
  ASSERT_EQ(reg_add(approved_key, L"VORN ZELK", L"REG_BINARY", L"030000007A1B2C3D4E5F6071"), 0u);
  // The last eight of the 12 bytes, 7A to 71, are not all zero, so the entry counts as off
  // although the Run value exists.
  EXPECT_EQ(state(), off);
  EXPECT_TRUE(run_value()) << "the Run value is still there";
  EXPECT_EQ(set(true), on);
  // Enabling replaces the whole approval; writing the Run value alone would leave the entry off.
  EXPECT_EQ(approved_value(), (std::vector<BYTE>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(StartWithWindows, ApprovalRule) {
  struct Row {
    const wchar_t* approval;  // REG_BINARY in hex; null: no value
    bool enabled;
  };
  // The last eight bytes decide: if all are zero the entry is enabled, and so it is with fewer
  // than eight bytes or no value. The leading byte matters only when it falls within those eight.
  // 03 followed by seven zero bytes is therefore off, while 03 followed by eleven is on.
  const Row rows[] = {
      {nullptr, true},
      {L"00000000000001", true},            // shorter than 8 bytes
      {L"0300000000000000", false},         // 8 bytes, not all zero
      {L"030000000000000000000000", true},  // 8 zero bytes at the end
      {L"0000000000000000000000FF", false},
      {L"0200000000000000000000000000", true},
  };
  // The command itself is not looked at for the state; any text in the Run value will do.
  ASSERT_EQ(reg_add(run_key, L"VORN ZELK", L"REG_SZ", L"x --autostart"), 0u);
  int n = 0;
  for (const auto& r : rows) {
    reg_delete_value(approved_key, L"VORN ZELK");
    if (r.approval) ASSERT_EQ(reg_add(approved_key, L"VORN ZELK", L"REG_BINARY", r.approval), 0u);
    EXPECT_EQ(state(), r.enabled ? on : off) << "row " << n++;
  }
  // Without the Run value the state is off, even though the last row's approval reads as enabled.
  reg_delete_value(run_key, L"VORN ZELK");
  EXPECT_EQ(state(), off) << "no Run value";
}

TEST_F(StartWithWindows, DisableDeletesOnlyTheRunValue) {
  ASSERT_EQ(set(true), on);
  EXPECT_EQ(set(false), off);
  EXPECT_FALSE(run_value());
  // The approval alone does not enable anything, as the state above is already off with it in
  // place.
  EXPECT_TRUE(approved_value()) << "the approval is left alone";
  EXPECT_EQ(set(false), "error: " + std::system_category().message(ERROR_FILE_NOT_FOUND))
      << "deleting a missing value fails with the system's text";
}

}  // namespace

namespace {

TEST(SettingsPages, HandedToTheShell) {
  // A handler of our own for the scheme, as the system's settings program is registered.
  const std::wstring scheme = L"HKLM\\Software\\Classes\\ms-settings";
  const std::filesystem::path seen = L"C:\\users\\Public\\zelk-settings-opened.txt";
  // A file from an earlier run would satisfy the wait below before the handler had run.
  std::filesystem::remove(seen);
  reg_delete_key(scheme);
  // A value of this name marks the class as a URL scheme, even when its data is empty.
  ASSERT_EQ(reg_add(scheme, L"URL Protocol", L"REG_SZ", L""), 0u);
  // The /ve switch sets the key's default value, where the shell looks for the command. It puts
  // the address in place of %1, and the command writes that into the file.
  ASSERT_EQ(testing_support::reg(L"add \"" + scheme + L"\\shell\\open\\command\" /ve /d \"cmd.exe /c echo %1>" +
                                 seen.wstring() + L"\" /f"),
            0u);
  auto opened = os::open_settings_page("ms-settings:privacy-microphone", os::open_address);
  EXPECT_TRUE(opened) << opened.error();
  // The handler runs on its own; wait for what it writes.
  auto got = [&] {
    // The content is checked too, because the file can exist before its text has been written.
    return std::filesystem::exists(seen) &&
           testing_support::read_file(seen).find("ms-settings:privacy-microphone") != std::string::npos;
  };
  // Waits at most 400 times 50 ms, about 20 seconds.
  for (int i = 0; i < 400 && !got(); ++i) Sleep(50);
  EXPECT_TRUE(got()) << "the handler was given the address";
  // After a failure the key stays in the registry; the deletion at the start of the test clears it
  // on the next run.
  if (!HasFailure()) reg_delete_key(scheme);
  std::filesystem::remove(seen);

  // No handler is registered for this scheme, so the shell's refusal must come back as an error
  // with text.
  auto refused = os::open_address("zelk-no-such-scheme:page");
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty()) << "the system's text";
}

}  // namespace

namespace {

// Run by wine_with_pulse.sh beside a private PulseAudio; skipped elsewhere.
TEST(CaptureDevicesWine, CountedThroughTheEndpointEnumerator) {
  // The variable tells what the server offers: none stands for no microphone, and any other text
  // for at least one.
  const char* mode = std::getenv("ZELK_TEST_PULSE_MODE");
  if (!mode) GTEST_SKIP() << "no private PulseAudio";
  auto count = os::count_capture_devices();
  // Stops here on an error, since the count is dereferenced below.
  ASSERT_TRUE(count.has_value()) << "the endpoint enumerator answers";
  if (std::string(mode) == "none") {
    EXPECT_EQ(*count, 0u);
    EXPECT_FALSE(zelk::capture_device_present());
    // The same fact is checked at three levels: the count, the presence test built on it and the
    // final status. The status also reads the consent store, so it is ok or no_device only while
    // no Deny is stored there.
    EXPECT_EQ(zelk::microphone_status(), "no_device");
  } else {
    EXPECT_GT(*count, 0u);
    EXPECT_TRUE(zelk::capture_device_present());
    EXPECT_EQ(zelk::microphone_status(), "ok");
  }
}

}  // namespace
