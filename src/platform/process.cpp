/*
 * Starts a program with posix_spawnp, its standard input read from /dev/null and its standard
 * output and error sent into two close-on-exec pipes. It reads both pipes to their end, and only
 * then waits for the process and takes its exit status. Fd owns one descriptor and closes it when
 * reset or destroyed, so every early return releases whatever pipe ends were already made. The
 * parent's write ends must be closed before drain runs, and drain must finish before waitpid.
 * current_executable_path resolves /proc/self/exe to a canonical path.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

// The process's environment, passed to the spawned program as its own.
extern char** environ;

namespace brx::platform {

namespace {

// Gives the system's message for an errno value, and also for the error numbers that the
// posix_spawn functions return directly instead of setting errno.
std::string system_text(int code) { return std::system_category().message(code); }

// Sole owner of one descriptor, with -1 meaning none: copying is deleted so that no two objects
// close the same number.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes at most once: the -1 left behind makes a later reset, and the destructor after it, do
  // nothing.
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Reads both pipes until each is closed; reading them together keeps a child that
// fills one of them from blocking while we wait on the other.
void drain(Fd& out_fd, Fd& err_fd, std::string& out, std::string& err) {
  // One buffer serves both pipes, since each read is appended to its string before the next read.
  char buf[65536];
  // Ends only when both descriptors have been reset, that is, when each pipe has reported its end
  // or an error.
  while (out_fd.get() >= 0 || err_fd.get() >= 0) {
    // A slot already reset holds -1, which poll ignores, leaving its revents at zero.
    pollfd fds[2] = {{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR count as readable, so the read that follows returns 0 or fails and the
      // slot is closed rather than polled forever.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      // An interrupted read is retried through the next poll.
      if (n < 0 && errno == EINTR) continue;
      // Zero means every writer has closed; a negative count is an error. Either way that pipe
      // drops out of the loop.
      if (n <= 0) {
        (i == 0 ? out_fd : err_fd).reset();
      } else {
        (i == 0 ? out : err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
}

}  // namespace

std::expected<ProcessResult, std::string> run_program(const std::string& program,
                                                      const std::vector<std::string>& args) {
  int out_pipe[2];
  int err_pipe[2];
  // With close-on-exec the child keeps none of these four ends as they are; the dup2 actions give
  // it fresh copies at 1 and 2, which do not carry the flag.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
  // Each end is owned as soon as it exists, so a failure further on closes it.
  Fd out_read(out_pipe[0]);
  Fd out_write(out_pipe[1]);
  // If this pipe fails, the destructors of out_read and out_write close the first one.
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
  Fd err_read(err_pipe[0]);
  Fd err_write(err_pipe[1]);

  posix_spawn_file_actions_t actions;
  if (const int rc = ::posix_spawn_file_actions_init(&actions); rc != 0) return std::unexpected(system_text(rc));
  // The actions run in the child, in this order, before the program is executed.
  int rc = ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Each step runs only if the one before succeeded, so rc holds the first failure.
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
  if (rc != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return std::unexpected(system_text(rc));
  }

  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers point into argv_text, which must outlive the spawn. For example, program "apt"
  // with args {"list"} gives {"apt", "list", nullptr}.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  // A name without a slash is looked up in PATH, as execvp does.
  rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(system_text(rc));

  // Our copies of the write ends must go, or the pipes never report their end.
  out_write.reset();
  err_write.reset();
  ProcessResult result;
  // Draining before waiting matters: a child that fills a pipe blocks until it is read, so it
  // would never exit while we wait.
  drain(out_read, err_read, result.out, result.err);

  int status = 0;
  // Retries when a signal interrupts the wait; any other failure is returned.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(system_text(errno));
  }
  // A process ended by a signal leaves exit_code empty.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

// Reads the /proc/self/exe link, then canonicalises the result to resolve any links left in it.
std::expected<std::string, std::string> current_executable_path() {
  std::error_code ec;
  const auto link = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  const auto canonical = std::filesystem::canonical(link, ec);
  if (ec) return std::unexpected(ec.message());
  return canonical.string();
}

}  // namespace brx::platform
