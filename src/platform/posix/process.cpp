#include "platform/process.hpp"

#include "platform/output_tail.hpp"
#include "platform/posix/group.hpp"
#include "platform/posix/signals.hpp"
#include "platform/search_path.hpp"
#include "platform/sleep.hpp"
#include "platform/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace brx::platform {

namespace {

using Clock = std::chrono::steady_clock;

std::string system_text(int code) { return std::system_category().message(code); }

// A signal's name as the C headers spell it ("SIGKILL"); its number when it has none.
// The abbreviation is fixed by the C library, whatever the locale; strsignal's text is not.
std::string signal_name(int signal) {
  if (const char* abbrev = ::sigabbrev_np(signal)) return std::string("SIG") + abbrev;
  return std::to_string(signal);
}

// A started program whose end cannot be waited for may well have run: the text says
// which step failed, not only the system's words.
std::string wait_failure(int code) { return "无法等待进程结束：" + system_text(code); }

// The system's default search path, as the C library's own search takes it when PATH is unset.
std::string default_search_path() {
  std::string search_path;
  if (const std::size_t n = ::confstr(_CS_PATH, nullptr, 0); n > 0) {
    search_path.resize(n);
    search_path.resize(::confstr(_CS_PATH, search_path.data(), n) - 1);
  }
  return search_path;
}

// The file the program names: a name holding a slash is that path; a bare one is the first
// regular file of that name we may execute in the folders search_folders keeps of PATH, or of
// the system's default path when PATH is unset. Fails with the error number the system gives
// a name it cannot run: EACCES when only files we may not execute have the name.
std::expected<std::string, int> program_file(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = ::getenv("PATH");
  const std::string search_path = path != nullptr ? std::string(path) : default_search_path();
  int error = ENOENT;
  for (std::string file : search_folders(std::string_view(search_path), PathForm::Posix)) {
    if (!file.ends_with('/')) file += '/';
    file += program;
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::faccessat(AT_FDCWD, file.c_str(), X_OK, AT_EACCESS) == 0) return file;
    error = EACCES;
  }
  return std::unexpected(error);
}

// Our environment as the program is given it: every PATH in it holds what child_search_path
// keeps of it, and nothing else changes; an unset PATH stays unset. With no folder kept the
// system's default path stands in, for an empty PATH names the current folder to the C
// library's search and to the shells, the very folder left out.
std::vector<std::string> child_environment() {
  std::vector<std::string> entries;
  for (char** at = environ; *at != nullptr; ++at) {
    std::string entry = *at;
    if (entry.starts_with("PATH=")) {
      std::string kept = child_search_path(std::string_view(entry).substr(5), PathForm::Posix);
      entry = "PATH=" + (kept.empty() ? default_search_path() : kept);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

int poll_timeout(Clock::time_point now, Clock::time_point until, bool pipes_tell) {
  // Unless only the pipes are left to wait for, look again now and then: until the
  // child's exit has been seen, a process it left behind may hold the pipes open, and
  // while an ended group has its grace, a member may live on without them; nor do they
  // tell when the group, still lent the terminal after the child's exit, is empty; their
  // end tells nothing then.
  constexpr auto kTick = std::chrono::milliseconds(20);
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(until - now, Clock::duration::zero()));
  if (!pipes_tell) wait = std::min<std::chrono::milliseconds>(wait, kTick);
  return static_cast<int>(wait.count());
}

struct Streams {
  Fd& out_fd;
  Fd& err_fd;
  OutputTail& out;
  OutputTail& err;

  bool open() const { return out_fd.get() >= 0 || err_fd.get() >= 0; }

  // Waits for output up to the timeout and keeps what arrives; both pipes at once,
  // so a child that fills one of them does not block while we wait on the other.
  // Whether anything came (an end included).
  bool read_for(int timeout_ms) {
    pollfd fds[2] = {{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}};
    if (::poll(fds, 2, timeout_ms) <= 0) return false;
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        (i == 0 ? out_fd : err_fd).reset();
      } else {
        (i == 0 ? out : err).append(buf, static_cast<std::size_t>(n));
      }
    }
    return true;
  }
};

}  // namespace

std::expected<ProcessResult, std::string> run_program(const std::string& program,
                                                      const std::vector<std::string>& args,
                                                      const RunLimits& limits) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
  Fd out_read(out_pipe[0]);
  Fd out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
  Fd err_read(err_pipe[0]);
  Fd err_write(err_pipe[1]);

  // The orphans the program leaves come to us, so that we can tell when its group is gone.
  (void)adopt_orphans();
  // Taken back when the run ends, whichever way, and sooner once nothing is left to lend
  // it to or the grace is over: no wait after that holds it from us, so that an interrupt
  // typed then is ours. The child takes the foreground before its program starts, so even
  // one that could not be started had it.
  std::optional<LentForeground> lent(std::in_place);
  posix_spawn_file_actions_t actions;
  if (const int rc = ::posix_spawn_file_actions_init(&actions); rc != 0) return std::unexpected(system_text(rc));
  int rc = 0;
  // Before standard input is replaced: the terminal may be that very descriptor.
  if (lent->terminal() >= 0) rc = ::posix_spawn_file_actions_addtcsetpgrp_np(&actions, lent->terminal());
  if (rc == 0) rc = ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);
  posix_spawnattr_t attr;
  if (rc == 0) rc = ::posix_spawnattr_init(&attr);
  if (rc != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return std::unexpected(system_text(rc));
  }
  // A group of its own, so that whatever it starts can be ended with it. Our own signal
  // settings are ours alone: a child that inherited our ignored SIGPIPE would see its
  // pipelines fail with EPIPE instead of ending quietly, and one that inherited the
  // interrupts we hold below would never see them.
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  rc = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (rc == 0) rc = ::posix_spawnattr_setpgroup(&attr, 0);
  if (rc == 0) rc = ::posix_spawnattr_setsigdefault(&attr, &all);
  if (rc == 0) rc = ::posix_spawnattr_setsigmask(&attr, &none);

  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = child_environment();
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  OutputTail out(limits.keep_bytes);
  OutputTail err(limits.keep_bytes);
  Streams streams{out_read, err_read, out, err};
  Reaped reaped;
  std::optional<Clock::time_point> exited_at;
  std::optional<Clock::time_point> stop_by;  // set once we end the group: past the deadline, or stopped
  bool timed_out = false;
  std::optional<int> stopped_by;
  bool stopped_member = false;
  bool did_not_end = false;
  pid_t pid = 0;
  {
    // From before the group exists until the interrupt cleanup knows it, an interrupt
    // waits: delivered the moment posix_spawn returns, it would end us and leave the
    // group running unseen.
    std::optional<InterruptsHeld> held(std::in_place);
    const auto file = program_file(program);
    if (rc == 0) {
      rc = file ? ::posix_spawn(&pid, file->c_str(), &actions, &attr, argv.data(), envp.data()) : file.error();
    }
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      // Its number is not told, yet it may have taken the foreground before it failed.
      if (lent->terminal() >= 0) foreground_lent_to_gone_child(lent->terminal());
      return std::unexpected(system_text(rc));
    }
    if (lent->terminal() >= 0) foreground_lent_to(pid);
    EndGroupOnInterrupt end_with_us(pid, limits.stop_wait);
    held.reset();

    // Our copies of the write ends must go, or the pipes never report their end.
    out_write.reset();
    err_write.reset();
    const Clock::time_point deadline = Clock::now() + limits.deadline;
    // A look for a stopped member reads the entries of all our descendants in /proc: it
    // is taken less often than the leader is waited on, and never once the group has
    // been asked to end.
    constexpr auto kGroupLook = std::chrono::milliseconds(250);
    Clock::time_point next_group_look = Clock::now() + kGroupLook;
    // As an interrupt ends it, so that a package manager may release its locks first.
    const auto end_group = [&] { stop_by = end_with_us.ask_to_end(); };
    for (;;) {
      const auto now = Clock::now();
      // Reaped first, asked about second, signalled last: platform/group.hpp says why.
      if (const int e = reap_ended_children(pid, reaped); e != 0) return std::unexpected(wait_failure(e));
      if (reaped.leader && !exited_at) exited_at = now;
      if (!exited_at && !stop_by) {
        if (const int sig = leader_stopped_by(pid); sig != 0) stopped_by = sig;
        if (!stopped_by && now >= next_group_look) {
          next_group_look = now + kGroupLook;
          stopped_member = member_is_stopped(pid);
          // A leader that moved itself out, and left its group empty, runs on where the
          // terminal's foreground would reach nobody: an interrupt typed is ours then.
          if (lent && group_is_gone(pid)) lent.reset();
        }
        // Stopped, it would wait out the deadline for a continue that no one sends.
        if (stopped_by || stopped_member) {
          end_group();
          continue;
        }
      }
      if (stop_by) {
        // Asked to end, the whole group has the grace: a member cleaning up (a download
        // or an install the package manager started) may outlive the leader and hold no
        // pipe of ours, and a process that left the group may hold them long after it
        // is over, so neither the leader's exit nor the pipes tell; the kernel does.
        const bool gone = group_is_gone(pid);
        // The leader, unreaped, may have left the group: then the terminal is lent to
        // an empty group, where an interrupt typed would reach nobody.
        if (gone) lent.reset();
        if (gone && reaped.leader) {
          // What the group wrote before it was over is in the pipes already; whoever
          // else holds them is not waited for, and may write without end.
          while (streams.open() && Clock::now() < *stop_by && streams.read_for(0)) {
          }
          break;
        }
        if (now >= *stop_by) {
          lent.reset();
          if (!gone) ::kill(-pid, SIGKILL);
          // Wherever its group, the leader is ours to end while it is not reaped.
          if (!reaped.leader) ::kill(pid, SIGKILL);
          break;
        }
      } else if (exited_at) {
        // What the package manager left behind outside its group (a `setsid` escape) may
        // hold the pipes for the whole linger, while the terminal would be lent to nobody.
        if (lent && group_is_gone(pid)) lent.reset();
        if (!streams.open() || now >= *exited_at + limits.linger) break;
      } else if (now >= deadline) {
        timed_out = true;
        end_group();
        continue;
      }
      const auto until = stop_by ? *stop_by : exited_at ? *exited_at + limits.linger : deadline;
      const bool lending = lent && lent->terminal() >= 0;
      streams.read_for(poll_timeout(now, until, exited_at.has_value() && !stop_by && !lending));
    }
    // Killed, the leader is reaped once it has ended, threads and all; one the system
    // holds is left to it once the bound is over.
    const Clock::time_point kill_by = Clock::now() + limits.kill_wait;
    while (!reaped.leader) {
      if (const int e = reap_ended_children(pid, reaped); e != 0) return std::unexpected(wait_failure(e));
      if (reaped.leader) break;
      if (Clock::now() >= kill_by) {
        did_not_end = true;
        break;
      }
      sleep_ms(10);
    }
  }

  const int status = reaped.leader_status;
  ProcessResult result;
  if (reaped.leader && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (reaped.leader && WIFSIGNALED(status)) result.signal = signal_name(WTERMSIG(status));
  result.timed_out = timed_out;
  if (stopped_by) result.stopped_by = signal_name(*stopped_by);
  result.stopped_member = stopped_member;
  result.did_not_end = did_not_end;
  result.out = out.take(result.out_truncated);
  result.err = err.take(result.err_truncated);
  return result;
}

void default_sigchld() noexcept {
  struct sigaction sa{};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  (void)::sigaction(SIGCHLD, &sa, nullptr);
}

std::expected<std::string, std::string> current_executable_path() {
  std::error_code ec;
  const auto link = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  const auto canonical = std::filesystem::canonical(link, ec);
  if (ec) return std::unexpected(ec.message());
  return canonical.string();
}

}  // namespace brx::platform
