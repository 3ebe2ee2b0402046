// The setup hook and the window and tray handlers, over the window-free backend.
#include <gtest/gtest.h>

#include "alert_key/state.hpp"
#include "lib/launch_settings.hpp"
#include "lib/app_setup.hpp"
#include "shell/headless.hpp"
#include "support.hpp"
#include "voice/state.hpp"

using testing_support::TestApp;

namespace {
void prepare(TestApp& t, std::vector<std::string> args) {
  t.backend().remove_window("overlay");  // the hook creates it
  shell::Config c;
  c.default_icon = {1, 1, {1, 2, 3, 4}};
  t.app().configure(std::move(c));
  t.app().set_args(std::move(args));
}

std::expected<void, std::string> setup(TestApp& t) {
  std::promise<std::expected<void, std::string>> done;
  auto f = done.get_future();
  t.app().run_on_main([&] { done.set_value(zelk::setup_app(t.app())); });
  return f.get();
}
}  // namespace

TEST(Windows, OverlayPosition) {
  EXPECT_EQ(zelk::overlay_x(shell::MonitorInfo{2560, 1440, 1.25}), 1644);
  EXPECT_EQ(zelk::overlay_x(shell::MonitorInfo{1920, 1080, 1.5}), 876);
  EXPECT_EQ(zelk::overlay_x(shell::MonitorInfo{1920, 1080, 1}), 1516);
  EXPECT_EQ(zelk::overlay_x(shell::MonitorInfo{1280, 720, 1}), 876);
  EXPECT_EQ(zelk::overlay_x(std::nullopt), 1516);
}

TEST(Windows, SetupCreatesTheOverlayAndTheTray) {
  TestApp t;
  t.backend().set_primary_monitor(shell::MonitorInfo{2560, 1440, 1.25});
  prepare(t, {"/usr/bin/vorn-zelk"});
  ASSERT_TRUE(setup(t));
  auto o = t.backend().window_record("overlay");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->settings.title, "VORN ZELK Overlay");
  EXPECT_EQ(o->settings.page, "overlay.html");
  EXPECT_EQ(o->settings.width, 380);
  EXPECT_EQ(o->settings.height, 640);
  EXPECT_EQ(o->settings.x, 1644);
  EXPECT_EQ(o->settings.y, 24);
  EXPECT_TRUE(o->settings.transparent && o->settings.always_on_top && o->settings.skip_taskbar && o->visible);
  EXPECT_FALSE(o->settings.resizable || o->settings.decorations || o->settings.focus || o->settings.shadow);
  EXPECT_TRUE(o->ignores_cursor_events);
  EXPECT_EQ(o->operations, (std::vector<std::string>{"ignore_cursor_events", "size", "position"}));

  const auto& tray = t.backend().tray();
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->tooltip, "VORN ZELK");
  ASSERT_EQ(tray->menu.size(), 2u);
  EXPECT_EQ(tray->menu[0].id, "show");
  EXPECT_EQ(tray->menu[0].text, "Show");
  EXPECT_EQ(tray->menu[1].id, "quit");
  EXPECT_EQ(tray->menu[1].text, "Quit");
  EXPECT_FALSE(tray->menu_on_left_click);
  EXPECT_EQ(tray->icon, &t.app().config().default_icon);
}

TEST(Windows, StartMinimisedOnlyWhenStartedBySystem) {
  struct Case {
    std::vector<std::string> args;
    std::optional<bool> minimized;  // the stored setting, none for no file
    bool shown;
  };
  const Case cases[] = {
      {{"zelk", "--autostart"}, true, false}, {{"zelk", "--autostart"}, false, true},
      {{"zelk", "--autostart"}, std::nullopt, true}, {{"zelk"}, true, true},
      {{"zelk", "--AUTOSTART"}, true, true},   {{"zelk", "--autostart=1"}, true, true},
      {{"zelk", "-autostart"}, true, true},    {{"--autostart"}, true, false},
  };
  for (const auto& c : cases) {
    TestApp t;
    if (c.minimized) {
      ASSERT_TRUE(zelk::set_start_minimized(t.app(), *c.minimized));
    }
    prepare(t, c.args);
    ASSERT_TRUE(setup(t));
    auto m = t.backend().window_record("main");
    EXPECT_EQ(m->visible, c.shown) << c.args.back() << " " << c.minimized.value_or(false);
    if (c.shown) {
      EXPECT_EQ(m->operations, (std::vector<std::string>{"show", "unminimize", "focus"}));
    }
  }
}

TEST(Windows, CloseHidesAndTheTrayBringsBack) {
  TestApp t;
  prepare(t, {"zelk"});
  ASSERT_TRUE(setup(t));
  EXPECT_TRUE(t.backend().raise_window_event("main", shell::WindowEvent::close_requested));
  EXPECT_FALSE(t.backend().window_record("main")->visible);

  const auto& tray = *t.backend().tray();
  tray.on_menu("unknown");
  tray.on_click({shell::TrayClick::Button::left, false});
  tray.on_click({shell::TrayClick::Button::right, true});
  tray.on_click({shell::TrayClick::Button::middle, true});
  EXPECT_FALSE(t.backend().window_record("main")->visible) << "only a released left click shows the window";
  tray.on_click({shell::TrayClick::Button::left, true});
  EXPECT_TRUE(t.backend().window_record("main")->visible);

  (void)t.app().window("main")->hide();
  tray.on_menu("show");
  EXPECT_TRUE(t.backend().window_record("main")->visible);
  EXPECT_FALSE(t.backend().exit_code());
  tray.on_menu("quit");
  EXPECT_EQ(t.backend().exit_code(), 0);
}

TEST(Windows, AMissingMainWindowIsNoError) {
  TestApp t;
  prepare(t, {"zelk"});
  t.backend().remove_window("main");
  EXPECT_TRUE(setup(t));
  EXPECT_TRUE(t.backend().window_record("overlay"));
}

// A feature's state missing is found when the program starts: exit code 101 and a message.
TEST(Windows, AMissingManagedStateFailsTheStart) {
  struct Case {
    bool alert, voice;
    const char* missing;
  };
  const Case cases[] = {{false, true, "AlertKeyState"}, {true, false, "VoiceState"}, {false, false, "AlertKeyState"}};
  for (const auto& c : cases) {
    shell::App app({"VORN ZELK", "1.0.0", "com.vorn.zelk"}, std::make_unique<shell::HeadlessBackend>());
    shell::Config config;
    config.default_icon = {1, 1, {1, 2, 3, 4}};
    app.configure(std::move(config));
    if (c.alert) app.states().manage(std::make_shared<zelk::AlertKeyState>());
    if (c.voice) app.states().manage(std::make_shared<zelk::VoiceState>());
    app.set_setup_hook([](shell::App& a) { return zelk::setup_app(a); });
    testing::internal::CaptureStderr();
    const int code = app.run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 101) << c.missing;
    EXPECT_NE(err.find(std::string("the managed state ") + c.missing + " is missing"), std::string::npos) << err;
  }
  TestApp t;
  EXPECT_TRUE(zelk::check_managed_states(t.app())) << "the test application manages them all";
}
