/*
 * Runs a child through posix_spawn with its output on two pipes, and asks the kernel for the
 * processor count. run_process prepares the pipes and file actions, starts the child, closes its
 * own write ends, drains both pipes and only then waits for the exit status. That order matters:
 * waiting first could hang on a child blocked by a full pipe. Descriptors and file actions are
 * released by their wrappers on every return.
 */
#include "os/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

extern char** environ;

namespace os {

namespace {

std::string errno_text(int e) { return std::system_category().message(e); }

// Owns one descriptor, with -1 for none. drain also uses -1 as the mark of a finished stream.
// Copying is off, as two owners would close the same number twice.
struct Fd {
  int fd = -1;
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct FileActions {
  posix_spawn_file_actions_t a;
  FileActions() { posix_spawn_file_actions_init(&a); }
  ~FileActions() { posix_spawn_file_actions_destroy(&a); }
};

bool make_pipe(Fd& read_end, Fd& write_end) {
  int p[2];
  // Close-on-exec from the start, so a program started by another thread does not inherit these
  // ends and hold the pipe open.
  if (::pipe2(p, O_CLOEXEC) != 0) return false;
  read_end.fd = p[0];
  write_end.fd = p[1];
  return true;
}

// Reads both pipes until each has ended, whichever fills first.
void drain(Fd& out_fd, Fd& err_fd, std::string& out, std::string& err) {
  std::array<char, 65536> buf;
  for (;;) {
    std::array<pollfd, 2> fds{};
    int n = 0;
    std::array<std::pair<Fd*, std::string*>, 2> which{};
    for (auto [fd, text] : {std::pair{&out_fd, &out}, std::pair{&err_fd, &err}}) {
      // A finished stream is left out, so the arrays are packed from the front: once standard
      // output has ended, standard error sits at index 0. `which` keeps the matching owner and
      // text.
      if (fd->fd < 0) continue;
      fds[n] = {fd->fd, POLLIN, 0};
      which[n] = {fd, text};
      ++n;
    }
    if (n == 0) return;
    if (::poll(fds.data(), static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < n; ++i) {
      // Hang-up and error flags count as well as POLLIN. The read then gives the bytes still in
      // the pipe, or 0 at its end.
      if (fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buf.data(), buf.size());
      if (got > 0) {
        which[i].second->append(buf.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // End of file or a real error finishes this stream; an interrupted read is tried again in
        // the next round.
        which[i].first->reset();
      }
    }
  }
}

}  // namespace

std::expected<ProcessResult, std::string> run_process(const std::filesystem::path& program,
                                                      std::span<const std::string> args,
                                                      const std::filesystem::path& working_dir) {
  std::error_code ec;
  // The child changes folder before it starts the program: a relative program path would
  // otherwise be looked up in the new folder.
  const auto exe = std::filesystem::absolute(program, ec);
  if (ec) return std::unexpected(ec.message());

  Fd out_r, out_w, err_r, err_w;
  if (!make_pipe(out_r, out_w) || !make_pipe(err_r, err_w)) return std::unexpected(errno_text(errno));

  FileActions fa;
  // No input: reads give end-of-file at once.
  posix_spawn_file_actions_addopen(&fa.a, 0, "/dev/null", O_RDONLY, 0);
  // The duplicates at 1 and 2 do not carry the close-on-exec flag, so they survive into the
  // program while the original pipe ends close.
  posix_spawn_file_actions_adddup2(&fa.a, out_w.fd, 1);
  posix_spawn_file_actions_adddup2(&fa.a, err_w.fd, 2);
  if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&fa.a, working_dir.c_str());

  std::vector<std::string> argv_text;
  argv_text.reserve(args.size() + 1);
  argv_text.push_back(exe.native());
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_text's strings, so that vector must not change from here until
  // the spawn.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn returns its error code instead of setting errno.
  if (int rc = ::posix_spawn(&pid, exe.c_str(), &fa.a, nullptr, argv.data(), environ); rc != 0)
    return std::unexpected(errno_text(rc));
  // The parent's write ends must close before draining: while one is open, the pipe never reports
  // its end and drain would not return.
  out_w.reset();
  err_w.reset();

  ProcessResult result;
  drain(out_r, err_r, result.out, result.err);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(errno_text(errno));
  }
  // An exit with 3 gives 3; a child killed by SIGKILL, signal 9, gives 128 + 9 = 137.
  if (WIFEXITED(status)) result.exit_code = static_cast<std::uint32_t>(WEXITSTATUS(status));
  else if (WIFSIGNALED(status)) result.exit_code = 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return result;
}

std::optional<unsigned> available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    // Counts the processors in the affinity mask, so a process pinned to 2 of 8 gets 2.
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  // Reached when the mask cannot be read; this count of online processors takes no account of
  // pinning.
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (n > 0) return static_cast<unsigned>(n);
  return std::nullopt;
}

std::string executable_name(std::string_view stem) { return std::string(stem); }

}  // namespace os
