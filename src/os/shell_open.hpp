#pragma once
// Handing an address to the user's default handler (a browser, the settings program).
#include <expected>
#include <string>
#include <string_view>

namespace os {

// Opens the address and reports whether the system accepted it; does not wait for the
// handler. Windows: ShellExecuteExW with the verb "open".
std::expected<void, std::string> open_address(std::string_view address);

// Opens a web link in the default browser; the outcome is not reported. Windows:
// ShellExecuteW "open", SW_SHOWNORMAL.
void open_link(std::string_view url);

}  // namespace os
