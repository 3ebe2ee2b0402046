#pragma once
// Desktop entry files (freedesktop.org): the Exec value of a command line, and the
// keys of the main group.
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// The Exec value that runs argv exactly: every argument quoted, with the escapes of the
// quoting rule, then the escapes of a string value, and "%" doubled. An argument that is
// not UTF-8 or holds a control character other than tab, line feed or carriage return
// cannot be written.
std::expected<std::string, std::string> desktop_exec_value(const std::vector<std::string>& argv);

// The keys of the [Desktop Entry] group with their raw values (blanks around "=" dropped).
std::map<std::string, std::string, std::less<>> desktop_entry_keys(std::string_view file);

}  // namespace os
