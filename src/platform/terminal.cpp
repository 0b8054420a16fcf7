#include "platform/terminal.hpp"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace brx::platform {

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }
bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

std::expected<std::string, std::string> read_all_stdin() {
  std::string out;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::system_category().message(errno));
    }
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

EchoOff::EchoOff() {
  if (!stdin_is_terminal()) return;
  termios t{};
  if (::tcgetattr(STDIN_FILENO, &t) != 0) return;
  saved_lflag_ = t.c_lflag;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  restore_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) == 0;
}

EchoOff::~EchoOff() {
  if (!restore_) return;
  termios t{};
  if (::tcgetattr(STDIN_FILENO, &t) != 0) return;
  t.c_lflag = static_cast<tcflag_t>(saved_lflag_);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &t);
}

}  // namespace brx::platform
