#include "lib/test_hooks.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "os/message_box.hpp"

namespace zelk {

const char* test_control_variable() { return "ZELK_TEST_CONTROL"; }

std::optional<std::string> start_test_dialog_hooks() {
  const char* on = std::getenv(test_control_variable());
  if (!on || std::string_view(on) != "1") return std::nullopt;
  os::set_message_box_observer([](const os::MessageBoxInfo& box) {
    nlohmann::ordered_json line{{"event", "dialog"}, {"title", box.title}, {"text", box.text}, {"yes_no", box.yes_no}};
    std::printf("@@ %s\n", line.dump().c_str());
    std::fflush(stdout);
  });
  const char* error = std::getenv("ZELK_TEST_BUILD_ERROR");
  if (!error) return std::nullopt;
  return std::string(error);
}

}  // namespace zelk
