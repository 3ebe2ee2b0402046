#pragma once
// The shell's own page commands ("event.listen", "app.version", "opener.open_url", ...),
// each checked against the configuration's grants before it runs.
#include <string_view>

#include "shell/invoke.hpp"

namespace shell {

// A name with a facility before a dot is one of the shell's own commands.
bool is_shell_command(std::string_view name);
// Checks the grants, runs the command and answers the call once.
void handle_shell_command(App& app, Invoke& call);

}  // namespace shell
