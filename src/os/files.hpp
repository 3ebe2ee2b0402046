#pragma once
#include <cstdint>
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
// The same, with the system's text for a failure.
std::expected<void, std::string> move_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The path as UTF-8 text; what cannot be represented becomes U+FFFD.
std::string path_to_utf8_lossy(const std::filesystem::path& path);
// The path as UTF-8 text, or nothing when it is not valid Unicode.
std::optional<std::string> path_to_utf8(const std::filesystem::path& path);

}  // namespace os

namespace os {

// The whole file, or the system's text for why it cannot be read.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Creates or truncates the file and writes the bytes in place (no temporary file).
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes);

// A file created or truncated for writing. Every error is the system's text.
class OutputFile {
 public:
  static std::expected<OutputFile, std::string> create(const std::filesystem::path& path);
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // closes, errors ignored

  std::expected<void, std::string> write(std::string_view bytes);
  // Forces the data to the disk.
  std::expected<void, std::string> sync();
  std::expected<void, std::string> close();

 private:
  explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE's value
};

}  // namespace os
