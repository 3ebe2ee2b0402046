// The web-view message handler's parse and framing: any text a frame can post, read
// as a call, and the answer framed back as the bridge reads it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/invoke.hpp"
#include "shell/json_depth.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto call = shell::read_page_message(text);
  shell::Answer answer;
  if (call) {
    // What the handler passes on can be copied, written and compared without trouble.
    nlohmann::json copy = call->args;
    answer = shell::Answer::value(nlohmann::ordered_json{{"command", call->command}, {"args", copy}});
    if (copy != call->args) std::abort();
  } else {
    if (call.error() != shell::not_a_command_text && call.error() != shell::too_deep_text) std::abort();
    answer = shell::Answer::error(call.error());
  }
  // The frame is "1" or "0" and one JSON value, which reads back (an error as a text).
  const std::string framed = answer.framed();
  if (framed.empty() || (framed[0] != '1' && framed[0] != '0') || (framed[0] == '1') != answer.ok) std::abort();
  auto back = shell::parse_json_limited(std::string_view(framed).substr(1), shell::json_max_depth + 2);
  if (back.is_discarded() || (!answer.ok && !back.is_string())) std::abort();
  return 0;
}
