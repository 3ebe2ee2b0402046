#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// Replaces the whole file through a temporary file and a rename, so an interrupted
// write leaves the old contents. A file that may not be written (read-only, locked)
// is refused with the system's text and left as it was.
std::expected<void, std::string> write_file_replacing(const std::filesystem::path& path,
                                                      std::string_view bytes);

// The whole contents of a regular file of at most `max_bytes` bytes; nothing for
// anything else (no file, a folder, a FIFO, a device, a larger file, a read error).
// Never waits for a writer.
std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             std::size_t max_bytes);

// Appends a line to a regular file, creating it; while open, other programs may read,
// write and delete it. When the file ends inside a line (a write cut short), the line
// starts on a line of its own. False on any failure.
bool append_line_shared(const std::filesystem::path& path, std::string_view line);

// Renames, replacing a file already at `to`.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// The path as UTF-8 text; what cannot be represented becomes U+FFFD.
std::string path_to_utf8_lossy(const std::filesystem::path& path);

}  // namespace os
