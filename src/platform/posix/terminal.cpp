#include "platform/terminal.hpp"

#include "platform/posix/group.hpp"
#include "platform/posix/signals.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

namespace brx::platform {

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }
bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

namespace {

// The settings the terminal had when it was lent, and the group it was lent to (0 while
// none is known); one child runs at a time.
termios g_lent_settings{};
std::atomic<pid_t> g_lent_group{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "the signal path reads the lent group");

// SIGTTOU blocked while it lives: a change of the terminal asked from the background is
// then made, where the terminal would stop us instead. So whoever holds it changes the
// terminal only once its foreground is known to be ours, or the group's it was lent to.
class TtouHeld {
 public:
  TtouHeld() noexcept {
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &before_);
  }
  ~TtouHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  TtouHeld(const TtouHeld&) = delete;
  TtouHeld& operator=(const TtouHeld&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace

EchoOff::EchoOff() {
  if (!stdin_is_terminal()) return;
  termios t{};
  if (::tcgetattr(STDIN_FILENO, &t) != 0) return;
  saved_ = t.c_lflag;
  const termios saved = t;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Armed before echo goes, so no moment is left in which a signal would leave it off,
  // nor one in which a stop and fg would leave it on.
  arm_terminal_restore(STDIN_FILENO, saved);
  arm_settings_on_continue(STDIN_FILENO, t);
  restore_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) == 0;
  if (!restore_) {
    disarm_settings_on_continue();
    disarm_terminal_restore();
  }
}

EchoOff::~EchoOff() {
  if (!restore_) return;
  // First: a continue from here on would turn echo off again once it is back.
  disarm_settings_on_continue();
  termios t{};
  if (::tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_lflag = static_cast<tcflag_t>(saved_);
    set_terminal_while_ours(STDIN_FILENO, t, TCSAFLUSH);
  }
  disarm_terminal_restore();
}

LentForeground::LentForeground() noexcept {
  // The foreground group of a terminal that is not our controlling one is not ours to ask about.
  if (::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return;
  // Not lent when it could not be given back as it was.
  if (::tcgetattr(STDIN_FILENO, &g_lent_settings) != 0) return;
  g_lent_group.store(0);
  fd_ = STDIN_FILENO;
  // Armed before the child can take it, so no moment is left in which a signal would leave it there.
  arm_foreground_take_back(fd_, g_lent_settings);
}

LentForeground::~LentForeground() {
  if (fd_ < 0) return;
  take_terminal_back(fd_, g_lent_settings);
  disarm_foreground_take_back();
}

void foreground_lent_to(pid_t group) noexcept { g_lent_group.store(group); }

void foreground_lent_to_gone_child(int fd) noexcept {
  const pid_t foreground = ::tcgetpgrp(fd);
  if (foreground > 0 && group_is_gone(foreground)) g_lent_group.store(foreground);
}

void take_terminal_back(int fd, const termios& settings) noexcept {
  // Only while it is still lent, or ours: a group that holds it otherwise took it from
  // us (a shell, once it saw us stop) and keeps it, as a job-control shell leaves it.
  // The lent group numbers the foreground even once no process of it is left.
  const pid_t foreground = ::tcgetpgrp(fd);
  const pid_t lent = g_lent_group.load();
  if (foreground != ::getpgrp() && (lent <= 0 || foreground != lent)) return;
  // The settings come second, once the foreground is ours.
  const TtouHeld held;
  ::tcsetpgrp(fd, ::getpgrp());
  ::tcsetattr(fd, TCSANOW, &settings);
}

void set_terminal_while_ours(int fd, const termios& settings, int when) noexcept {
  // Blocked before the look: should the foreground be taken between the look and the
  // change, the change is made, where a stop would keep us from ending (asked to end,
  // as by `kill %1`, nobody continues us once we stop).
  const TtouHeld held;
  // A terminal that is not our controlling one has no foreground of ours to ask about
  // (-1), and no stop for us either.
  if (const pid_t foreground = ::tcgetpgrp(fd); foreground >= 0 && foreground != ::getpgrp()) return;
  ::tcsetattr(fd, when, &settings);
}

}  // namespace brx::platform
