#include "platform/terminal.hpp"

#include "platform/interrupt.hpp"

#include <termios.h>
#include <unistd.h>

namespace brx::platform {

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }
bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

EchoOff::EchoOff() {
  if (!stdin_is_terminal()) return;
  termios t{};
  if (::tcgetattr(STDIN_FILENO, &t) != 0) return;
  saved_lflag_ = t.c_lflag;
  const termios saved = t;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Armed before echo goes, so no moment is left in which a signal would leave it off.
  arm_terminal_restore(STDIN_FILENO, saved);
  restore_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) == 0;
  if (!restore_) disarm_terminal_restore();
}

EchoOff::~EchoOff() {
  if (!restore_) return;
  termios t{};
  if (::tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_lflag = static_cast<tcflag_t>(saved_lflag_);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &t);
  }
  disarm_terminal_restore();
}

}  // namespace brx::platform
