// Press to POST: from the alert key going down (an XTest key event, as xdotool sends it)
// to the request's arrival at the stand-in server on loopback, against a plain libcurl
// POST of the same request made from this warm process in the same run.
//
// Usage: alert_press [presses]   (needs DISPLAY and node; run it through alert_press.sh)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "alert_key/press.hpp"
#include "alert_key/press_threads.hpp"
#include "alert_key/shortcut.hpp"
#include "alert_key/state.hpp"
#include "alert_request_server.hpp"
#include "os/hotkey.hpp"
#include "shell/headless.hpp"
#include "support.hpp"

using namespace std::chrono_literals;

namespace {

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::size_t discard(char*, std::size_t size, std::size_t n, void*) { return size * n; }

// The baseline: one POST with the same headers and empty body, a new handle and connection each time.
void plain_post(const std::string& url, const std::string& token) {
  CURL* h = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str());
  headers = curl_slist_append(headers, "Content-Type: application/json");
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_perform(h);
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
}

struct Stats {
  double p50, p95, mean;
};

Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)]; };
  double sum = 0;
  for (double x : v) sum += x;
  return {at(0.5), at(0.95), sum / static_cast<double>(v.size())};
}

}  // namespace

int main(int argc, char** argv) {
  const int presses = argc > 1 ? std::max(30, std::atoi(argv[1])) : 40;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  testing_support::StandInServer server;
  testing_support::TestApp t;  // a headless app over a private app folder
  auto& app = t.app();
  auto service = os::make_hotkey_service([&app](std::function<void()> fn) { app.run_on_main(std::move(fn)); });
  if (!service) {
    std::fprintf(stderr, "no hotkey service: %s\n", service.error().c_str());
    return 1;
  }
  app.states().manage<os::HotkeyService>(*service);
  const std::string token = server.token();
  t.call("alert_set_session", {{"serverUrl", server.url()}, {"token", token}});
  if (t.call("alert_set_shortcut", {{"shortcut", "Control+Alt+Q"}}).json != "null") return 1;

  Display* d = XOpenDisplay(nullptr);
  const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), alt = XKeysymToKeycode(d, XK_Alt_L),
                q = XKeysymToKeycode(d, XK_q);
  const std::string url = server.url() + "/api/zelk";

  std::vector<double> press, base;
  int seen = 0;
  // Asked only once the request surely went out: a control call racing the POST to the
  // single-threaded server would delay the very arrival being measured.
  auto arrival = [&] {
    std::this_thread::sleep_for(30ms);
    auto r = server.requests("/api/zelk", seen + 1);
    return r[static_cast<std::size_t>(seen++)]["time"].get<double>();
  };
  auto baseline_round = [&](bool keep) {
    const double t0 = now_ms();
    plain_post(url, token);
    const double lat = arrival() - t0;
    if (keep) base.push_back(lat);
  };
  auto press_round = [&](bool keep) {
    // Modifiers down first, then the clock, then the key.
    XTestFakeKeyEvent(d, ctrl, True, 0);
    XTestFakeKeyEvent(d, alt, True, 0);
    XSync(d, False);
    const double t0 = now_ms();
    XTestFakeKeyEvent(d, q, True, 0);
    XFlush(d);
    const double lat = arrival() - t0;
    if (keep) press.push_back(lat);
    XTestFakeKeyEvent(d, q, False, 0);
    XTestFakeKeyEvent(d, alt, False, 0);
    XTestFakeKeyEvent(d, ctrl, False, 0);
    XSync(d, False);
    zelk::alert_press_threads(app).wait_idle(10s);
  };
  // The window system's own share: the same XTest key event to a bare client's passive grab.
  std::vector<double> xonly;
  auto x_round = [&](bool keep) {
    Display* g = XOpenDisplay(nullptr);
    const KeyCode w = XKeysymToKeycode(g, XK_w);
    for (unsigned lock : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
      XGrabKey(g, w, ControlMask | Mod1Mask | lock, DefaultRootWindow(g), False, GrabModeAsync, GrabModeAsync);
    XSync(g, False);
    double got = 0;
    std::thread waiter([&] {
      XEvent ev;
      do XNextEvent(g, &ev);
      while (ev.type != KeyPress);
      got = now_ms();
    });
    XTestFakeKeyEvent(d, ctrl, True, 0);
    XTestFakeKeyEvent(d, alt, True, 0);
    XSync(d, False);
    std::this_thread::sleep_for(5ms);
    const double t0 = now_ms();
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_w), True, 0);
    XFlush(d);
    waiter.join();
    if (keep) xonly.push_back(got - t0);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_w), False, 0);
    XTestFakeKeyEvent(d, alt, False, 0);
    XTestFakeKeyEvent(d, ctrl, False, 0);
    XSync(d, False);
    XCloseDisplay(g);
  };

  // The first three rounds warm up; the order alternates so neither side always goes first after a pause.
  for (int i = 0; i < presses + 3; ++i) {
    if (i % 2 == 0) {
      baseline_round(i >= 3);
      press_round(i >= 3);
    } else {
      press_round(i >= 3);
      baseline_round(i >= 3);
    }
    x_round(i >= 3);
    std::this_thread::sleep_for(60ms);  // the release is seen and the outcome events go out
  }
  XCloseDisplay(d);
  (*service)->unregister_all();

  const auto p = stats(press), b = stats(base), x = stats(xonly);
  std::printf("presses: %zu (after 3 warm-up rounds), loopback, stand-in server arrival times\n", press.size());
  std::printf("%-28s p50 %7.3f ms  p95 %7.3f ms  mean %7.3f ms\n", "key press -> POST arrival", p.p50, p.p95, p.mean);
  std::printf("%-28s p50 %7.3f ms  p95 %7.3f ms  mean %7.3f ms\n", "plain libcurl POST", b.p50, b.p95, b.mean);
  std::printf("%-28s p50 %7.3f ms  p95 %7.3f ms  mean %7.3f ms\n", "X delivery alone", x.p50, x.p95, x.mean);
  std::printf("ratio p50 %.2f  p95 %.2f  (goal: p50 <= 1.2x and <= 10 ms)\n", p.p50 / b.p50, p.p95 / b.p95);
  return 0;
}
