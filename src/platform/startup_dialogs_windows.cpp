/*
 * Treats the runtime as installed when the registry holds a usable version for it.
 */
#include "platform/startup_dialogs.hpp"

#include "platform/web_view_runtime.hpp"

namespace zelk {

bool web_view_runtime_present() { return runtime_version_registered(); }

}  // namespace zelk
