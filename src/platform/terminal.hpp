#pragma once
// Standard input and the terminal.
#include <termios.h>

namespace brx::platform {

bool stdin_is_terminal();
bool stderr_is_terminal();

// While it lives, a terminal on standard input does not echo what is typed (a
// token must not stay on the screen); piped input is not touched. Should a signal
// end the process meanwhile, echo is put back first (platform/interrupt.hpp).
class EchoOff {
 public:
  EchoOff();
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool restore_ = false;
  unsigned long saved_lflag_ = 0;
};

// The foreground of our controlling terminal, lent to a child's process group while it
// lives, as a shell lends it to the job it runs, so that the child may read and set the
// terminal. Lent only when standard input is that terminal and we hold its foreground
// (never from the background). It comes back to our group, with the settings it had
// when it was lent, when this ends, or should a signal end the process first
// (platform/interrupt.hpp): a child that turned echo off for a password and then
// ended, or was ended, would leave its user typing blind.
class LentForeground {
 public:
  LentForeground() noexcept;
  ~LentForeground();
  LentForeground(const LentForeground&) = delete;
  LentForeground& operator=(const LentForeground&) = delete;

  // The terminal whose foreground the child's group is to take; -1 when it is not ours to lend.
  int terminal() const { return fd_; }

 private:
  int fd_ = -1;
  termios settings_{};
};

// Makes our process group the foreground one of the terminal at fd again, with these
// settings; async-signal-safe.
void take_terminal_back(int fd, const termios& settings) noexcept;

}  // namespace brx::platform
