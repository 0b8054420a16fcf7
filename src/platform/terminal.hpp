#pragma once
// Standard input and the terminal (on Windows, the console).

namespace brx::platform {

bool stdin_is_terminal();
bool stderr_is_terminal();

// While it lives, a terminal on standard input does not echo what is typed (a
// token must not stay on the screen); piped input is not touched. Should an interrupt
// end the process meanwhile, echo is put back first (platform/interrupt.hpp). On POSIX,
// then as at its end, echo is not put back on our controlling terminal while another
// process group holds its foreground: a shell that took it from us (once it saw us stop
// at the prompt) has its own settings there, and the process ends all the same. Stopped
// and continued in the foreground (Ctrl-Z, then fg), it turns echo off again before it
// reads on, over the settings the shell gave the terminal back with; what it puts back
// at its end is still what the terminal had when it began.
class EchoOff {
 public:
  EchoOff();
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool restore_ = false;
  unsigned long saved_ = 0;
};

// The terminal, lent to a child while it lives, so that the child may ask its user
// there; it comes back with the settings it had when it was lent, when this ends or
// should an interrupt end the process first: a child that turned echo off for a
// password and then ended, or was ended, would leave its user typing blind. On POSIX
// the foreground of our controlling terminal goes to the child's process group, as a
// shell lends it to the job it runs, only when standard input is that terminal and we
// hold its foreground (never from the background); it is taken back only from the
// child's group or ours, so that a shell that took it from us meanwhile (once it saw
// us stop) keeps it. On Windows the child shares our console, whose input mode is what
// comes back.
class LentForeground {
 public:
  LentForeground() noexcept;
  ~LentForeground();
  LentForeground(const LentForeground&) = delete;
  LentForeground& operator=(const LentForeground&) = delete;

  // The terminal whose foreground the child's group is to take; -1 when it is not ours
  // to lend (and always on Windows, where there is no foreground to take).
  int terminal() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace brx::platform
