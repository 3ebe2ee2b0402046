/*
 * Uses an flock on a `<name>.lock` file, in a folder only this user can write to, as the flag.
 * acquire probes with an exclusive lock to learn whether another holder exists, then keeps a
 * shared one for as long as the descriptor is open. The deleter closes that descriptor, which
 * drops the lock, while the file stays on disk.
 */
#include "os/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace os {

struct InstanceLock::Handle {
  int fd;
};

void InstanceLock::Close::operator()(Handle* h) const {
  ::close(h->fd);
  delete h;
}

InstanceLock::~InstanceLock() = default;

namespace {
namespace fs = std::filesystem;

// A folder of this user's alone: the session's runtime folder, else a private one under /tmp.
bool private_folder(const fs::path& dir) {
  // lstat does not follow a symbolic link, so a link fails the directory test. Mode 0755 passes
  // (0755 & 022 is 0); 0775 does not, as 020 remains.
  struct stat st{};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 022) == 0;
}

std::string runtime_folder() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/' && private_folder(xdg))
    return xdg;
  auto uid = std::to_string(::getuid());
  if (fs::path run = "/run/user/" + uid; private_folder(run)) return run;
  fs::path tmp = fs::temp_directory_path() / ("instance-locks-" + uid);
  ::mkdir(tmp.c_str(), 0700);
  // A folder left by an earlier run makes mkdir fail, so this check decides, not mkdir's result.
  if (private_folder(tmp)) return tmp;
  return {};
}

// The name must stay one path component: a slash would lead to another folder, and a NUL would end
// the path early.
bool safe_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\0') return false;
  return true;
}

int lock_retrying(int fd, int op) {
  int r;
  do r = ::flock(fd, op);
  while (r != 0 && errno == EINTR);
  return r;
}
}  // namespace

InstanceLock InstanceLock::acquire(std::string_view name) {
  InstanceLock lock;
  if (!safe_name(name)) return lock;
  auto dir = runtime_folder();
  if (dir.empty()) return lock;
  auto path = fs::path(dir) / (std::string(name) + ".lock");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return lock;
  // Every holder keeps a shared lock; an exclusive try fails exactly while one does.
  bool existed = lock_retrying(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  // Turns a won exclusive lock into a shared one, or joins the other holders. Without LOCK_NB it
  // waits out another process that is still in its exclusive probe.
  if (lock_retrying(fd, LOCK_SH) != 0) {
    ::close(fd);
    return lock;
  }
  lock.handle_.reset(new Handle{fd});
  lock.existed_ = existed;
  return lock;
}

}  // namespace os
