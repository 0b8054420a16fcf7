#pragma once
// What the POSIX forms register with the interrupt handler (platform/interrupt.hpp):
// a child's process group to end, and a terminal's settings and foreground to give
// back. The handler may only make async-signal-safe calls (unlink, tcgetpgrp,
// tcsetattr, kill, waitpid), so each is prepared here while the program runs.
#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>

namespace brx::platform {

// While it lives, the process group is ended should a signal end the process: SIGTERM
// and SIGCONT, then SIGKILL once the grace has passed and the group is not gone
// (platform/posix/group.hpp says how that is told, and why a signal then still reaches
// our group alone). A child started in a group of its own no longer gets the
// terminal's Ctrl-C, and must not run on unseen after we are gone, not even one that
// ignores SIGTERM. The group's leader is our child, and we reap the orphans it leaves.
// The leader gets the signals by its number too should it have left the group (into
// ours, say), where the group's miss it: unreaped, it is ours to signal wherever it is.
class EndGroupOnInterrupt {
 public:
  EndGroupOnInterrupt(int group, std::chrono::milliseconds grace) noexcept;
  ~EndGroupOnInterrupt();
  EndGroupOnInterrupt(const EndGroupOnInterrupt&) = delete;
  EndGroupOnInterrupt& operator=(const EndGroupOnInterrupt&) = delete;

  // Asks the group to end now, as an interrupt would (a stopped member acts on SIGTERM
  // only once it runs again, hence SIGCONT), and starts its grace: the time it ends.
  // An interrupt from then on waits for this grace, not one of its own. Whoever asks
  // sends SIGKILL when it is over. Asked only while the leader is not reaped.
  std::chrono::steady_clock::time_point ask_to_end() noexcept;
};

// While it lives, the interrupt signals wait, blocked: one that comes meanwhile is acted
// on once it ends, by then with what it must clean up registered. For the moments in
// which something to clean up exists before it can be registered.
class InterruptsHeld {
 public:
  InterruptsHeld() noexcept;
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t before_{};
};

// The terminal settings to put back on such a signal, until disarmed (for EchoOff).
void arm_terminal_restore(int fd, const termios& saved) noexcept;
void disarm_terminal_restore() noexcept;

// The settings the terminal at fd is read with, set again each time we are continued
// (SIGCONT, after a stop such as Ctrl-Z) while we hold its foreground, until disarmed
// (for EchoOff): the shell that had the terminal meanwhile gives it back with its own,
// echo on. Continued in the background (bg), we leave the shell's as they are; our read
// there stops us again, until fg continues us in the foreground. A read the handler
// interrupts goes on. Once an interrupt's cleanup has begun, nothing is set again.
void arm_settings_on_continue(int fd, const termios& reading) noexcept;
void disarm_settings_on_continue() noexcept;

// The terminal whose foreground our process group takes back on such a signal, with the
// settings given, once the group above has been ended, until disarmed (for LentForeground).
void arm_foreground_take_back(int fd, const termios& settings) noexcept;
void disarm_foreground_take_back() noexcept;

// The process group the terminal was lent to (the child's, which took it), once it is
// known; until then, none.
void foreground_lent_to(pid_t group) noexcept;
// For a child that took the terminal but could not start its program, and is gone: the
// group it leaves in the foreground is the one lent, when no process of it is left.
void foreground_lent_to_gone_child(int fd) noexcept;

// Makes our process group the foreground one of the terminal at fd again, with these
// settings, while its foreground is the group it was lent to or ours: one that holds it
// otherwise took it (a shell, from a job it stopped and sent into the background) and
// keeps it, settings and all. Async-signal-safe.
void take_terminal_back(int fd, const termios& settings) noexcept;

// Gives the terminal at fd these settings, as tcsetattr does when `when` says, unless it
// is our controlling terminal and another process group holds its foreground: that one
// (a shell, from a job it stopped) has its own settings there, and set from the
// background they would stop us. Async-signal-safe.
void set_terminal_while_ours(int fd, const termios& settings, int when) noexcept;

}  // namespace brx::platform
