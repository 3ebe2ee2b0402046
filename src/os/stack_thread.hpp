#pragma once
// A thread with a stack of a chosen size, joined before the call returns.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace os {

enum class StackThreadError { cannot_create, failed };

// Runs fn on a new thread named `name` with `stack_bytes` of stack and waits for it.
// cannot_create: the thread could not be started (text: the system's reason);
// failed: fn ended by an exception (text: its message).
std::expected<void, std::pair<StackThreadError, std::string>> run_with_stack(
    std::size_t stack_bytes, std::string_view name, std::function<void()> fn);

}  // namespace os
