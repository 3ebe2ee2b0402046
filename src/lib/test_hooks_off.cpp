#include "lib/test_hooks.hpp"

namespace zelk {

const char* test_control_variable() { return nullptr; }

}  // namespace zelk
