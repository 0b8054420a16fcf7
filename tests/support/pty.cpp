#include "support/pty.hpp"

#include "support/wait.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace brx::test {

Pty::Pty() {
  // Close-on-exec: a program the test starts must not hold the master side.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
  if (const char* name = ::ptsname(master_)) name_ = name;
}

Pty::~Pty() {
  if (other_ >= 0) ::close(other_);
  if (master_ >= 0) ::close(master_);
}

int Pty::other_side() {
  if (other_ < 0 && ok()) other_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  return other_;
}

pid_t Pty::foreground() const { return ::tcgetpgrp(master_); }

std::optional<termios> Pty::settings() const {
  termios t{};
  if (::tcgetattr(master_, &t) != 0) return std::nullopt;
  return t;
}

bool Pty::echoes() const {
  const auto t = settings();
  return t && (t->c_lflag & ECHO) != 0;
}

bool Pty::stops_echoing() const {
  return eventually([this] { return !echoes(); });
}

bool Pty::type(std::string_view text) const {
  return ::write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool Pty::shows(std::string_view text, std::size_t from) {
  return eventually([&] {
    // Only what is there now: before the other side is open, and after it is closed,
    // there is a hang-up and nothing to read.
    for (pollfd fd{master_, POLLIN, 0}; ::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;) {
      char buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      seen_.append(buf, static_cast<std::size_t>(n));
    }
    return seen_.find(text, from) != std::string::npos;
  });
}

}  // namespace brx::test
