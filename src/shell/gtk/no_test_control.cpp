// Builds without the tests have no test-control channel.
#include "shell/gtk/impl.hpp"

namespace shell::gtk {

const TestChannelStarter start_test_channel = nullptr;

}  // namespace shell::gtk
