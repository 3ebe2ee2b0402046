// The program's command table: the rows and how each takes its arguments.
#include "alert_key/shortcut.hpp"
#include "alert_key/state.hpp"
#include "lib/answer.hpp"
#include "lib/app_setup.hpp"
#include "lib/args.hpp"
#include "lib/dispatcher.hpp"
#include "lib/launch_settings.hpp"
#include "voice/catalogue.hpp"
#include "voice/download.hpp"
#include "voice/recorder.hpp"
#include "voice/state.hpp"
#include "voice/stop_and_transcribe.hpp"
#include "zelk/contract.hpp"

namespace zelk {

namespace {
// Runs `then` with the values of the takers, or answers the first taker's error.
template <class Then, class... Taken>
shell::Answer with(Then&& then, std::expected<Taken, std::string>... taken) {
  std::string error;
  ((error.empty() && !taken ? (error = taken.error(), 0) : 0), ...);
  if (!error.empty()) return shell::Answer::error(error);
  return then(std::move(*taken)...);
}
}  // namespace

CommandTable program_commands() {
  namespace command = contract::command;
  CommandTable t;

  t.add_main(command::get_start_minimized, [](shell::Invoke& c) {
    return to_answer(read_start_minimized(*c.app));
  });
  t.add_main(command::set_start_minimized, [](shell::Invoke& c) {
    return with([&](bool v) { return to_answer(set_start_minimized(*c.app, v)); },
                take_bool(c, "value"));
  });
  // Acts on the overlay, whichever page calls it. `cards`, where the overlay page draws,
  // is what a screen without a compositor shows of the overlay; absent, that stays.
  t.add_main(command::set_overlay_interactive, [](shell::Invoke& c) {
    return with(
        [&](bool interactive, std::optional<std::vector<shell::Rect>> cards) {
          auto overlay = c.app ? c.app->window(overlay_label) : std::nullopt;
          if (!overlay) return shell::Answer::error("window not found");
          if (auto r = overlay->set_ignore_cursor_events(!interactive); !r) return to_answer(r);
          if (cards) return to_answer(overlay->set_visible_region(std::move(*cards)));
          return shell::Answer::null();
        },
        take_bool(c, "interactive"), take_optional_rects(c, "cards"));
  });

  t.add_main(command::alert_set_session, [](shell::Invoke& c) {
    return with(
        [&](AlertKeyState* s, std::string url, std::string token) {
          return to_answer(alert_set_session(*c.app, *s, url, token));
        },
        take_state<AlertKeyState>(c), take_text(c, "serverUrl"), take_text(c, "token"));
  });
  t.add_main(command::alert_clear_session, [](shell::Invoke& c) {
    return with([&](AlertKeyState* s) { return to_answer(alert_clear_session(*c.app, *s)); },
                take_state<AlertKeyState>(c));
  });
  t.add_main(command::alert_page_ack, [](shell::Invoke& c) {
    return with(
        [&](std::uint64_t press, std::string step) {
          alert_page_ack(*c.app, press, step);
          return shell::Answer::null();
        },
        take_u64(c, "pressId"), take_text(c, "step"));
  });

  // Registering talks to the window system's hotkey service: a task, off the main thread.
  // Its unregister and register must not interleave with another call's, and the last
  // call's shortcut must be the one left: the calls run one after another, in order.
  t.add_ordered_task(command::alert_set_shortcut, [](shell::Invoke c) -> asio::awaitable<shell::Answer> {
    auto shortcut = take_text(c, "shortcut");
    if (!shortcut) co_return shell::Answer::error(shortcut.error());
    co_return to_answer(alert_set_shortcut(*c.app, *shortcut));
  });

  t.add_main(command::voice_model_status, [](shell::Invoke& c) {
    return with(
        [&](VoiceState* s, std::optional<std::string> model) {
          return to_answer(voice_model_status(*c.app, *s, model));
        },
        take_state<VoiceState>(c), take_optional_text(c, "model"));
  });
  // The download runs on the pool for blocking work; only rows of the catalogue, by name.
  t.add_task(command::voice_download_model, [](shell::Invoke c) -> asio::awaitable<shell::Answer> {
    auto state = take_state<VoiceState>(c);
    if (!state) co_return shell::Answer::error(state.error());
    auto model = take_optional_text(c, "model");
    if (!model) co_return shell::Answer::error(model.error());
    co_return to_answer(co_await voice_download_model(*c.app, **state, *model));
  });

  // Waits up to 10 s for the microphone on the worker that runs it, the recorder lock held.
  t.add_task(command::voice_start_recording, [](shell::Invoke c) -> asio::awaitable<shell::Answer> {
    auto state = take_state<VoiceState>(c);
    if (!state) co_return shell::Answer::error(state.error());
    co_return to_answer(start_recording((*state)->recorder));
  });
  // The recorder's join and the transcriber run on the blocking pool.
  t.add_task(command::voice_stop_and_transcribe, [](shell::Invoke c) -> asio::awaitable<shell::Answer> {
    auto state = take_state<VoiceState>(c);
    auto language = take_text(c, "language");
    auto prompt = take_optional_text(c, "prompt");
    auto model = take_optional_text(c, "model");
    for (const std::string* error : {state ? nullptr : &state.error(), language ? nullptr : &language.error(),
                                     prompt ? nullptr : &prompt.error(), model ? nullptr : &model.error()})
      if (error) co_return shell::Answer::error(*error);
    auto result = co_await stop_and_transcribe(*c.app, (*state)->recorder, std::move(*language),
                                               std::move(*prompt), std::move(*model));
    co_return to_answer(result);
  });

  return t;
}

}  // namespace zelk
