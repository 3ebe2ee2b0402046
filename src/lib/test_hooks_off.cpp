#include "lib/test_hooks.hpp"

namespace zelk {

const char* test_control_variable() { return nullptr; }

std::optional<std::string> start_test_dialog_hooks() { return std::nullopt; }

}  // namespace zelk
