// Platform logic that reads the same on both systems: the dialog texts and the single
// microphone probe at a time.
#include <gtest/gtest.h>

#include <future>

#include "platform/dialog_texts.hpp"
#include "platform/install_info.hpp"
#include "platform/microphone.hpp"
#include "support.hpp"

namespace {

TEST(DialogTexts, Language) {
  const std::pair<const char*, const char*> rows[] = {
      {"de", "de"}, {"es", "es"}, {"fr", "fr"}, {"ru", "ru"}, {"en", "en"},
      {"pt", "en"}, {"zh", "en"}, {"", "en"},   {"c", "en"},  {"DE", "en"},
  };
  for (const auto& [primary, code] : rows) EXPECT_EQ(zelk::dialog_language(primary), code) << primary;
}

TEST(DialogTexts, CouldNotStartLayout) {
  EXPECT_EQ(zelk::startup_error_text("en", "boom"),
            "VORN ZELK could not start.\n\nIf the problem is Microsoft Edge WebView2, install it from:\n" +
                std::string(zelk::runtime_download_link) + "\n\nTechnical detail (for whoever helps you): boom");
  EXPECT_EQ(zelk::runtime_missing_text("es"),
            "VORN ZELK necesita Microsoft Edge WebView2 Runtime, un componente gratuito de Microsoft que no está "
            "instalado en este equipo.\n\n¿Quieres abrir la descarga oficial? Instálalo y vuelve a abrir VORN ZELK.");
  EXPECT_TRUE(zelk::runtime_download_link.starts_with("https://"));
}

TEST(AppInfo, DirectAndTheConfiguredVersion) {
  testing_support::TestApp app;
  EXPECT_EQ(nlohmann::ordered_json(zelk::app_info(app.app())).dump(), R"({"variant":"direct","version":"1.0.0"})");
  EXPECT_EQ(nlohmann::ordered_json(zelk::install_info(true)).dump(),
            R"({"other_instance_running":true,"direct_install_present":false})");
}

// Runs mic_request on the application's runtime; its status once it answers.
std::future<std::string> request(shell::App& app, std::function<std::string()> probe,
                                  std::function<std::string()> status) {
  auto done = std::make_shared<std::promise<std::string>>();
  auto answer = done->get_future();
  app.runtime().spawn([&app, done, probe, status]() -> asio::awaitable<void> {
    auto s = co_await zelk::mic_request(app.runtime(), probe, status);
    done->set_value(s.status);
  });
  return answer;
}

TEST(MicRequest, OneProbeAtATime) {
  testing_support::TestApp app;
  std::atomic<int> probes{0};
  // Promises, not std::latch: MinGW's GCC 12 can lose a latch's wake-up and hang.
  std::promise<void> probing, release;
  auto released = release.get_future().share();
  auto probe = [&] {
    if (++probes == 1) probing.set_value();
    released.wait();
    return std::string("ok");
  };
  auto status = [] { return std::string("pending"); };
  auto first = request(app.app(), probe, status);
  probing.get_future().wait();
  EXPECT_TRUE(zelk::mic_request_in_flight.load());
  // The second call answers while the first probe still runs.
  EXPECT_EQ(request(app.app(), probe, status).get(), "pending");
  release.set_value();
  EXPECT_EQ(first.get(), "ok") << "the first answers after its probe";
  EXPECT_EQ(probes.load(), 1);
  EXPECT_FALSE(zelk::mic_request_in_flight.load());

  // A probe job that fails answers the status, and the flag is free again.
  auto failed = request(app.app(), []() -> std::string { throw std::runtime_error("probe"); }, status);
  EXPECT_EQ(failed.get(), "pending");
  EXPECT_FALSE(zelk::mic_request_in_flight.load());
}

}  // namespace
