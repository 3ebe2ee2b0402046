#include "platform/startup_dialogs.hpp"

namespace zelk {

// On Linux the web view (WebKitGTK) is linked into the program, so it is always there.
bool web_view_runtime_present() { return true; }

}  // namespace zelk
