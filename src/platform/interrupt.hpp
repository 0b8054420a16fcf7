#pragma once
// What must not outlive a process that a signal ends (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, SIGALRM: every signal whose default action ends a process and
// that can be caught): a terminal left without echo, a temporary file that may hold
// tokens, a child still running. The signal handler may only make async-signal-safe
// calls (unlink, tcsetattr, kill, waitpid), so everything it needs is prepared
// while the program runs; the signal then ends the process as it would have without
// us. A signal the process was started to ignore stays ignored.
#include <chrono>
#include <filesystem>

struct termios;

namespace brx::platform {

// While it lives, the path is removed should one of those signals end the process.
class RemoveOnInterrupt {
 public:
  explicit RemoveOnInterrupt(const std::filesystem::path& path) noexcept;
  ~RemoveOnInterrupt();
  RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
  RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

 private:
  int slot_ = -1;
};

// While it lives, the process group is ended should one of those signals end the
// process: SIGTERM and SIGCONT, then SIGKILL once the grace has passed and the group is
// not gone (platform/group.hpp says how that is told, and why a signal then still
// reaches our group alone). A child started in a group of its own no longer gets the
// terminal's Ctrl-C, and must not run on unseen after we are gone, not even one that
// ignores SIGTERM. The group's leader is our child, and we reap the orphans it leaves.
class EndGroupOnInterrupt {
 public:
  EndGroupOnInterrupt(int group, std::chrono::milliseconds grace) noexcept;
  ~EndGroupOnInterrupt();
  EndGroupOnInterrupt(const EndGroupOnInterrupt&) = delete;
  EndGroupOnInterrupt& operator=(const EndGroupOnInterrupt&) = delete;

  // Asks the group to end now, as an interrupt would (a stopped member acts on SIGTERM
  // only once it runs again, hence SIGCONT), and starts its grace: the time it ends.
  // An interrupt from then on waits for this grace, not one of its own. Whoever asks
  // sends SIGKILL when it is over.
  std::chrono::steady_clock::time_point ask_to_end() noexcept;
};

// The terminal settings to put back on such a signal, until disarmed (for EchoOff).
void arm_terminal_restore(int fd, const termios& saved) noexcept;
void disarm_terminal_restore() noexcept;

// A core file would hold every token in memory: the process writes none, from start-up on.
void disable_core_dumps() noexcept;
// The terminal whose foreground our process group takes back on such a signal, with the
// settings given, once the group above has been ended, until disarmed (for LentForeground).
void arm_foreground_take_back(int fd, const termios& settings) noexcept;
void disarm_foreground_take_back() noexcept;

// Does now what is registered; async-signal-safe. The crash handlers call it too,
// since a crash must not leave those things behind either.
void run_interrupt_cleanup() noexcept;

}  // namespace brx::platform
