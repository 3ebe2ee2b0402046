#pragma once
// The environment variable that turns on the test hooks (the backend's test control,
// the instance flag on standard error); null in builds without the tests.
#include <optional>
#include <string>

namespace zelk {

const char* test_control_variable();

// Test runs: each message box is told on standard output as the window system shows it,
// and ZELK_TEST_BUILD_ERROR stands for a window system that cannot be had (its text).
// Builds without the tests: nothing.
std::optional<std::string> start_test_dialog_hooks();

}  // namespace zelk
