/*
 * Does the file work through the Win32 API: whole-file reads and writes, appends, renames, and the
 * conversion of UTF-16 paths to UTF-8. Replacement writes a temporary file beside the target,
 * flushes and closes it, then moves it over the target; OutputFile and write_file truncate and
 * write the target itself. Failures are described from GetLastError, which later API calls may
 * change, so the code is fetched before handles are closed or files deleted.
 */
#include "os/files.hpp"

#include <windows.h>

#include <atomic>
#include <string>
#include <system_error>

namespace os {

namespace {
std::string last_error_text() {
  return std::system_category().message(static_cast<int>(GetLastError()));
}

// WriteFile counts in a 32-bit DWORD, so larger input goes out in pieces of at most 0x40000000
// bytes (1 GiB): 2.5 GiB takes pieces of 1, 1 and 0.5 GiB if each is written whole. The view
// advances by what was really written. On failure the cause stays in GetLastError for the caller.
bool write_all(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}
}  // namespace

std::expected<void, std::string> write_file_replacing(const std::filesystem::path& path,
                                                      std::string_view bytes) {
  // A read-only or locked file must be refused, not silently replaced.
  HANDLE probe = CreateFileW(path.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Opening for writing changes nothing in an existing file. A missing file is fine, as the move
  // will create it; any other error, a missing folder included, ends the call before a temporary
  // file is made.
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return std::unexpected(last_error_text());
  }

  static std::atomic<unsigned> counter{0};
  auto tmp = path;
  // Process id and counter keep the names of concurrent writers apart, and CREATE_NEW refuses a
  // name that already exists. The share mode of 0 keeps others from opening the file while it is
  // being filled.
  tmp += L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error_text());
  bool ok = write_all(h, bytes) && FlushFileBuffers(h);
  DWORD err = ok ? 0 : GetLastError();
  // The handle must be closed before the move: it shares nothing, not even deletion, so the rename
  // would be refused while it is open.
  CloseHandle(h);
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a copy; here
  // both names are in one folder.
  if (ok && !MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    err = GetLastError();
  }
  if (!ok) {
    DeleteFileW(tmp.c_str());
    // Uses the saved code, because DeleteFileW may have set a new one.
    return std::unexpected(std::system_category().message(static_cast<int>(err)));
  }
  return {};
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             std::size_t max_bytes) {
  // Sharing everything lets the file be read while others have it open for writing or are about to
  // rename it. A folder fails to open here, as that would need FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> out;
  LARGE_INTEGER size{};
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size) && size.QuadPart >= 0 &&
      static_cast<unsigned long long>(size.QuadPart) <= max_bytes) {
    std::string text;
    char buf[16384];
    bool ok = true;
    for (;;) {
      DWORD n = 0;
      if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
        ok = false;
        break;
      }
      // A successful read of zero bytes is the end of the file.
      if (n == 0) break;
      text.append(buf, n);
      // Checked again after each piece, since the file may have grown after its size was taken.
      // Too much data gives no result, not a shortened one.
      if (text.size() > max_bytes) {
        ok = false;
        break;
      }
    }
    if (ok) out = std::move(text);
  }
  CloseHandle(h);
  return out;
}

bool append_line_shared(const std::filesystem::path& path, std::string_view line) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes each write land at the current end of the file,
  // wherever the read below leaves the position. FILE_READ_DATA is there for that read.
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return false;
  }
  char last = '\n';
  LARGE_INTEGER size{};
  if (GetFileSizeEx(h, &size) && size.QuadPart > 0) {
    // The position of the last byte is split into two 32-bit halves: for a size of 0x100000001 it
    // is 0x100000000, so Offset is 0 and OffsetHigh is 1.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>((size.QuadPart - 1) & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>((size.QuadPart - 1) >> 32);
    DWORD n = 0;
    if (!ReadFile(h, &last, 1, &n, &at) || n != 1) last = '\n';
  }
  // A newline goes in first if the last line lacks one; an empty file or a failed look at the last
  // byte counts as needing none.
  bool ok = (last == '\n' || write_all(h, "\n")) && write_all(h, line);
  CloseHandle(h);
  return ok;
}

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::expected<void, std::string> move_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Unlike replace_file, this waits until the move has reached the disk, and it gives the reason
  // for a failure.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return std::unexpected(last_error_text());
  return {};
}

std::string path_to_utf8_lossy(const std::filesystem::path& path) {
  const std::wstring& w = path.native();
  // WideCharToMultiByte treats a length of 0 as an error, so an empty path is answered here.
  if (w.empty()) return {};
  // Without WC_ERR_INVALID_CHARS, unpaired surrogates become U+FFFD.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  // The first call only counted the bytes, the second fills them in: "é" is one UTF-16 unit but
  // two bytes. The explicit length means no terminating null is counted.
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::optional<std::string> path_to_utf8(const std::filesystem::path& path) {
  const std::wstring& w = path.native();
  if (w.empty()) return std::string();
  // With WC_ERR_INVALID_CHARS an unpaired surrogate makes the count 0, so the caller gets nothing
  // instead of an altered name.
  int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w.data(), static_cast<int>(w.size()), nullptr, 0,
                              nullptr, nullptr);
  if (n <= 0) return std::nullopt;
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

namespace {
HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::string code_text(DWORD code) { return std::system_category().message(static_cast<int>(code)); }
}  // namespace

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error_text());
  std::string out;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      // The text is taken before CloseHandle can replace the error code.
      auto text = last_error_text();
      CloseHandle(h);
      return std::unexpected(text);
    }
    if (got == 0) break;
    out.append(buf, got);
  }
  CloseHandle(h);
  return out;
}

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes) {
  auto file = OutputFile::create(path);
  if (!file) return std::unexpected(file.error());
  if (auto w = file->write(bytes); !w) return w;
  return file->close();
}

std::expected<OutputFile, std::string> OutputFile::create(const std::filesystem::path& path) {
  // Others may read, rename or delete the file while it is open, but not open it for writing.
  // CREATE_ALWAYS empties an existing file at once, so a later failure does not bring the old
  // contents back.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error_text());
  return OutputFile(reinterpret_cast<std::intptr_t>(h));
}

// INVALID_HANDLE_VALUE is -1 as an integer, so -1 marks an object without a file; the moved-from
// object then closes nothing.
OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  // Without this check, moving an object onto itself would close its own handle.
  if (this != &other) {
    if (handle_ != -1) CloseHandle(as_handle(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (handle_ != -1) CloseHandle(as_handle(handle_));
}

std::expected<void, std::string> OutputFile::write(std::string_view bytes) {
  // No API call has failed at this point, so the code is given directly instead of being taken
  // from GetLastError.
  if (handle_ == -1) return std::unexpected(code_text(ERROR_INVALID_HANDLE));
  if (!write_all(as_handle(handle_), bytes)) return std::unexpected(last_error_text());
  return {};
}

std::expected<void, std::string> OutputFile::sync() {
  if (handle_ == -1) return std::unexpected(code_text(ERROR_INVALID_HANDLE));
  if (!FlushFileBuffers(as_handle(handle_))) return std::unexpected(last_error_text());
  return {};
}

std::expected<void, std::string> OutputFile::close() {
  if (handle_ == -1) return std::unexpected(code_text(ERROR_INVALID_HANDLE));
  HANDLE h = as_handle(handle_);
  // Cleared first, so the destructor does not close the handle again whatever CloseHandle answers.
  handle_ = -1;
  if (!CloseHandle(h)) return std::unexpected(last_error_text());
  return {};
}

}  // namespace os
