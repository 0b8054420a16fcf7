#include "platform/interrupt.hpp"

#include "platform/posix/signals.hpp"

#include "platform/posix/group.hpp"

#include <limits.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace brx::platform {
namespace {

// Every signal whose default action ends the process, but for these: SIGKILL and
// SIGSTOP cannot be caught; SIGPIPE and SIGXFSZ stay ignored (a write to a closed pipe
// or past the file-size limit fails instead, and the printers tell what that means);
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT belong to the panic hook, which runs the
// same cleanup before it reports. The real-time signals end the process too; their
// numbers are known only at run time.
constexpr std::array kInterruptSignals{
    SIGHUP,  SIGINT,  SIGQUIT,   SIGTRAP, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF,
    SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#elif defined(SIGIO)
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

template <class F>
void for_each_interrupt_signal(F&& f) {
  for (int sig : kInterruptSignals) f(sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
#endif
}

// A command has at most one save under way, so a few slots are plenty.
struct PathSlot {
  std::atomic<bool> taken{false};
  std::atomic<bool> armed{false};  // set only once `path` is complete
  char path[PATH_MAX]{};
};
std::array<PathSlot, 4> g_paths;

// Children run one after another, so one group at a time.
std::atomic<int> g_group{0};
std::atomic<int> g_group_grace_ms{0};
// When the grace of a group already asked to end is over, on the monotonic clock; 0
// while it has not been asked. An interrupt then waits for that grace alone.
std::atomic<std::int64_t> g_grace_ends_ns{0};
std::atomic<int> g_foreground_fd{-1};
termios g_foreground_settings{};

std::atomic<bool> g_terminal_armed{false};
int g_terminal_fd = -1;
termios g_terminal{};

std::atomic<bool> g_reading_armed{false};
int g_reading_fd = -1;
termios g_reading{};
struct sigaction g_continue_before{};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal path needs lock-free flags");

extern "C" void on_interrupt(int sig) {
  run_interrupt_cleanup();
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // not reached: the default action ends the process
}

extern "C" void on_continue(int) {
  const int saved_errno = errno;
  if (g_reading_armed.load()) set_terminal_while_ours(g_reading_fd, g_reading, TCSAFLUSH);
  errno = saved_errno;
}

// Installed the first time something is registered. A signal the process was told
// to ignore (nohup, a background job) stays ignored.
void ensure_handlers() noexcept {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  struct sigaction sa{};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  // One cleanup at a time: a second signal waits until the first has ended the process.
  for_each_interrupt_signal([&](int sig) { sigaddset(&sa.sa_mask, sig); });
  for_each_interrupt_signal([&](int sig) {
    struct sigaction old{};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    ::sigaction(sig, &sa, nullptr);
  });
}

// steady_clock's own clock, read as the signal handler may read it.
std::int64_t monotonic_ns() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// SIGTERM and SIGCONT: a stopped member would act on SIGTERM only once it runs again.
// The leader, which numbers the group, gets them by its number should it have left it;
// a group found gone gets nothing.
void ask_group_to_end(int group, bool gone) noexcept {
  if (!gone) {
    ::kill(-group, SIGTERM);
    ::kill(-group, SIGCONT);
  }
  if (leader_left_group(group)) {
    ::kill(group, SIGTERM);
    ::kill(group, SIGCONT);
  }
}

// Unless the group is gone already and its leader with it, it is asked to end, unless it
// was before we were interrupted, and has its grace, which ends sooner once nothing of
// it is left; SIGKILL then goes to what is left, the leader by its number. What has
// ended is reaped first each time, as the main road does (platform/group.hpp says why
// the order keeps the signals ours); the leader's status is of no use any more.
void end_group(pid_t group, int grace_ms) noexcept {
  std::int64_t until = g_grace_ends_ns.load();
  for (bool asked = until != 0;; asked = true) {
    Reaped reaped;
    (void)reap_ended_children(group, reaped);
    const bool gone = group_is_gone(group);
    const bool leader = leader_runs(group);
    if (gone && !leader) return;
    if (!asked) {
      ask_group_to_end(group, gone);
      until = monotonic_ns() + std::int64_t{grace_ms} * 1'000'000;
    } else if (monotonic_ns() >= until) {
      if (!gone) ::kill(-group, SIGKILL);
      if (leader) ::kill(group, SIGKILL);
      return;
    }
    const timespec tick{0, 10'000'000};
    ::nanosleep(&tick, nullptr);
  }
}

}  // namespace

RemoveOnInterrupt::RemoveOnInterrupt(const std::filesystem::path& path) noexcept {
  const std::string& text = path.native();
  if (text.size() >= PATH_MAX) return;
  for (std::size_t i = 0; i < g_paths.size(); ++i) {
    if (g_paths[i].taken.exchange(true)) continue;
    std::memcpy(g_paths[i].path, text.c_str(), text.size() + 1);
    ensure_handlers();
    g_paths[i].armed.store(true);
    slot_ = static_cast<int>(i);
    return;
  }
}

RemoveOnInterrupt::~RemoveOnInterrupt() {
  if (slot_ < 0) return;
  g_paths[static_cast<std::size_t>(slot_)].armed.store(false);
  g_paths[static_cast<std::size_t>(slot_)].taken.store(false);
}

EndGroupOnInterrupt::EndGroupOnInterrupt(int group, std::chrono::milliseconds grace) noexcept {
  ensure_handlers();
  g_group_grace_ms.store(static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(grace.count(), 0, 60'000)));
  g_group.store(group);
}

EndGroupOnInterrupt::~EndGroupOnInterrupt() {
  g_group.store(0);
  g_grace_ends_ns.store(0);
}

std::chrono::steady_clock::time_point EndGroupOnInterrupt::ask_to_end() noexcept {
  // No interrupt between the request and the grace's start, or it would ask again and
  // start a grace of its own.
  const InterruptsHeld held;
  const std::int64_t until = monotonic_ns() + std::int64_t{g_group_grace_ms.load()} * 1'000'000;
  // Not asked about: while the leader is not reaped, its number is the group's alone.
  ask_group_to_end(g_group.load(), false);
  g_grace_ends_ns.store(until);
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(until));
}

InterruptsHeld::InterruptsHeld() noexcept {
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for_each_interrupt_signal([&](int sig) { sigaddset(&interrupts, sig); });
  ::sigprocmask(SIG_BLOCK, &interrupts, &before_);
}

InterruptsHeld::~InterruptsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

void arm_terminal_restore(int fd, const termios& saved) noexcept {
  g_terminal_armed.store(false);
  g_terminal_fd = fd;
  g_terminal = saved;
  ensure_handlers();
  g_terminal_armed.store(true);
}

void disarm_terminal_restore() noexcept { g_terminal_armed.store(false); }

void arm_settings_on_continue(int fd, const termios& reading) noexcept {
  g_reading_armed.store(false);
  g_reading_fd = fd;
  g_reading = reading;
  struct sigaction sa{};
  sa.sa_handler = on_continue;
  sigemptyset(&sa.sa_mask);
  // The read of the terminal, which the stop left waiting, would otherwise fail with EINTR.
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGCONT, &sa, &g_continue_before);
  g_reading_armed.store(true);
}

void disarm_settings_on_continue() noexcept {
  g_reading_armed.store(false);
  ::sigaction(SIGCONT, &g_continue_before, nullptr);
}

void arm_foreground_take_back(int fd, const termios& settings) noexcept {
  g_foreground_fd.store(-1);
  g_foreground_settings = settings;
  ensure_handlers();
  g_foreground_fd.store(fd);
}

void disarm_foreground_take_back() noexcept { g_foreground_fd.store(-1); }

void run_interrupt_cleanup() noexcept {
  // A continue that comes in the middle would turn echo off again once it is back.
  g_reading_armed.store(false);
  for (auto& slot : g_paths) {
    if (slot.armed.load()) ::unlink(slot.path);
  }
  if (const int group = g_group.load(); group > 0) end_group(group, g_group_grace_ms.load());
  // Back in the foreground before the settings: set from the background, they would stop us.
  if (const int fd = g_foreground_fd.load(); fd >= 0) take_terminal_back(fd, g_foreground_settings);
  if (g_terminal_armed.load()) set_terminal_while_ours(g_terminal_fd, g_terminal, TCSANOW);
}

}  // namespace brx::platform
