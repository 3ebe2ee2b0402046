#pragma once
// The environment variable that turns on the test hooks (the backend's test control,
// the instance flag on standard error); null in builds without the tests.
namespace zelk {

const char* test_control_variable();

}  // namespace zelk
