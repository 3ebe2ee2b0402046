/*
 * Reads, writes, appends to and renames files through POSIX calls, and turns paths into UTF-8
 * text. Whole-file replacement goes to a temporary file beside the target, is flushed, and is then
 * renamed over it, while OutputFile and write_file write straight into the target. All data is
 * written through write_all, which leaves the reason for a failure in errno; callers must
 * therefore read or save errno before another call can change it. Functions returning
 * std::expected pass that reason on as text, the others report only success or failure.
 */
#include "os/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "os/text.hpp"

namespace os {

namespace {
std::string errno_text(int e) { return std::system_category().message(e); }

// A write past the file size limit (RLIMIT_FSIZE) must fail like a full disk, with
// EFBIG, instead of ending the process with SIGXFSZ. A handler someone else set stays.
void keep_file_size_limit_survivable() {
  struct sigaction old{};
  // With SA_SIGINFO set the struct holds a different kind of handler, so sa_handler is compared
  // only without that flag.
  if (::sigaction(SIGXFSZ, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
      old.sa_handler == SIG_DFL)
    ::signal(SIGXFSZ, SIG_IGN);
}

// One write may take only part of the bytes: if 4 of 10 are taken, the next round offers the
// remaining 6. A signal before any byte is written (EINTR) just repeats the call. Empty input
// succeeds without a write.
bool write_all(int fd, std::string_view bytes) {
  keep_file_size_limit_survivable();
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}
}  // namespace

std::expected<void, std::string> write_file_replacing(const std::filesystem::path& path,
                                                      std::string_view bytes) {
  // The rename below would replace a read-only file; check that it may be written first.
  // Only a regular file is probed: opening a FIFO would wait for a reader. Whatever
  // else stands at the path (a FIFO, a socket, a dangling link) is replaced; a
  // folder makes the rename fail.
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return std::unexpected(errno_text(errno));
    ::close(probe);
  }

  static std::atomic<unsigned> counter{0};
  // The temporary file stands in the target's own folder because rename cannot cross file systems.
  // The process id separates programs and the counter separates calls, threads included: "a.txt"
  // may become "a.txt.tmp-812-0", then "a.txt.tmp-812-1". O_EXCL makes a leftover of the same name
  // an error instead of overwriting it.
  auto tmp = path;
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(errno_text(errno));
  // The data is flushed before the rename, so that a crash does not leave the target's name on
  // contents that never reached the disk.
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  // Saved now, since close and unlink may overwrite errno. A close error counts only if nothing
  // failed earlier, which keeps the first cause.
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return std::unexpected(errno_text(err));
  }
  return {};
}

// Gives nothing for a failure, a non-regular file or one above max_bytes; an empty regular file
// gives an empty string.
std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             std::size_t max_bytes) {
  // O_NONBLOCK keeps the open from waiting on a FIFO. The type is then checked on the descriptor,
  // so it describes the very file that is read, even if the path changes meanwhile.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= max_bytes) {
    std::string text;
    char buf[16384];
    bool ok = true;
    while (ok) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      text.append(buf, static_cast<size_t>(n));
      ok = text.size() <= max_bytes;  // it may have grown since fstat
    }
    if (ok) out = std::move(text);
  }
  ::close(fd);
  return out;
}

bool append_line_shared(const std::filesystem::path& path, std::string_view line) {
  // Only into a regular file of that name: never through a symbolic link (it could
  // point anywhere), and never waiting on a FIFO or writing to a device.
  constexpr int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  // Read access serves only to look at the last byte below.
  int fd = ::open(path.c_str(), O_RDWR | flags, 0666);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | flags, 0666);  // write-only: no look back
  if (fd < 0) return false;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  char last = '\n';
  // If the last byte cannot be read, as on a write-only descriptor, the file is treated as ending
  // in a newline and nothing is inserted.
  if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1) last = '\n';
  // An unfinished last line is ended first: "a" plus the line "b\n" gives "a\nb\n". The line is
  // written as given, so the caller supplies its newline.
  bool ok = (last == '\n' || write_all(fd, "\n")) && write_all(fd, line);
  ok = (::close(fd) == 0) && ok;
  return ok;
}

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::expected<void, std::string> move_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Between two file systems this fails with an error; nothing is copied.
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(errno_text(errno));
  return {};
}

std::string path_to_utf8_lossy(const std::filesystem::path& path) {
  return utf8_lossy(path.native());
}

std::optional<std::string> path_to_utf8(const std::filesystem::path& path) {
  if (!is_valid_utf8(path.native())) return std::nullopt;
  return path.native();
}

// Reads to the end without a size limit or a check of the file type, unlike read_regular_file.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return std::unexpected(errno_text(e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes) {
  auto file = OutputFile::create(path);
  if (!file) return std::unexpected(file.error());
  // On this early return the destructor closes the file. On success close is called explicitly,
  // because the destructor would drop its error.
  if (auto w = file->write(bytes); !w) return w;
  return file->close();
}

std::expected<OutputFile, std::string> OutputFile::create(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(errno_text(errno));
  return OutputFile(fd);
}

// A handle_ of -1 means no open file. The source gets it so that the descriptor has one owner and
// is closed once.
OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::expected<void, std::string> OutputFile::write(std::string_view bytes) {
  if (handle_ < 0) return std::unexpected(errno_text(EBADF));
  if (!write_all(static_cast<int>(handle_), bytes)) return std::unexpected(errno_text(errno));
  return {};
}

std::expected<void, std::string> OutputFile::sync() {
  if (handle_ < 0) return std::unexpected(errno_text(EBADF));
  if (::fsync(static_cast<int>(handle_)) != 0) return std::unexpected(errno_text(errno));
  return {};
}

std::expected<void, std::string> OutputFile::close() {
  if (handle_ < 0) return std::unexpected(errno_text(EBADF));
  int fd = static_cast<int>(handle_);
  // Cleared before the close, so even a failed close is not repeated by the destructor, which
  // could hit a descriptor number reused by another thread.
  handle_ = -1;
  if (::close(fd) != 0) return std::unexpected(errno_text(errno));
  return {};
}

}  // namespace os
