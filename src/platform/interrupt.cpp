#include "platform/interrupt.hpp"

#include "platform/terminal.hpp"

#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace brx::platform {
namespace {

// Every signal whose default action ends the process, but for these: SIGKILL and
// SIGSTOP cannot be caught; SIGPIPE stays ignored (a write to a closed pipe fails
// instead, and the printers ignore that); SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT
// belong to the panic hook, which runs the same cleanup before it reports. The
// real-time signals end the process too; their numbers are known only at run time.
constexpr std::array kInterruptSignals{
    SIGHUP,  SIGINT,  SIGQUIT,   SIGTRAP, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM,
    SIGPROF, SIGSYS,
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
std::atomic<int> g_foreground_fd{-1};
termios g_foreground_settings{};

std::atomic<bool> g_terminal_armed{false};
int g_terminal_fd = -1;
termios g_terminal{};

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

timespec after_ms(timespec t, int ms) noexcept {
  t.tv_sec += ms / 1000;
  t.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000;
  if (t.tv_nsec >= 1'000'000'000) {
    t.tv_sec += 1;
    t.tv_nsec -= 1'000'000'000;
  }
  return t;
}

bool reached(const timespec& now, const timespec& until) noexcept {
  return now.tv_sec > until.tv_sec || (now.tv_sec == until.tv_sec && now.tv_nsec >= until.tv_nsec);
}

// SIGTERM to the group, SIGKILL when a member is left after the grace. The leader is
// our child: reaping it lets kill(-group, 0) tell when no member is left, and while a
// member is left its group's number cannot be given to another process.
void end_group(int group, int grace_ms) noexcept {
  ask_group_to_end(group);
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const timespec until = after_ms(now, grace_ms);
  for (;;) {
    ::waitpid(group, nullptr, WNOHANG);
    if (::kill(-group, 0) != 0) return;  // none left (or none we may signal)
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (reached(now, until)) break;
    const timespec tick{0, 10'000'000};
    ::nanosleep(&tick, nullptr);
  }
  ::kill(-group, SIGKILL);
}

}  // namespace

void ask_group_to_end(int group) noexcept {
  ::kill(-group, SIGTERM);
  ::kill(-group, SIGCONT);
}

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

EndGroupOnInterrupt::~EndGroupOnInterrupt() { g_group.store(0); }

void arm_terminal_restore(int fd, const termios& saved) noexcept {
  g_terminal_armed.store(false);
  g_terminal_fd = fd;
  g_terminal = saved;
  ensure_handlers();
  g_terminal_armed.store(true);
}

void disarm_terminal_restore() noexcept { g_terminal_armed.store(false); }

void disable_core_dumps() noexcept {
  // The soft limit is enough for us; the hard one is left to the children of
  // update, which start with our soft limit and may raise it for themselves.
  rlimit limit{};
  if (::getrlimit(RLIMIT_CORE, &limit) != 0) limit.rlim_max = 0;
  limit.rlim_cur = 0;
  (void)::setrlimit(RLIMIT_CORE, &limit);
}

void arm_foreground_take_back(int fd, const termios& settings) noexcept {
  g_foreground_fd.store(-1);
  g_foreground_settings = settings;
  ensure_handlers();
  g_foreground_fd.store(fd);
}

void disarm_foreground_take_back() noexcept { g_foreground_fd.store(-1); }

void run_interrupt_cleanup() noexcept {
  for (auto& slot : g_paths) {
    if (slot.armed.load()) ::unlink(slot.path);
  }
  if (const int group = g_group.load(); group > 0) end_group(group, g_group_grace_ms.load());
  // Back in the foreground before the settings: set from the background, they would stop us.
  if (const int fd = g_foreground_fd.load(); fd >= 0) take_terminal_back(fd, g_foreground_settings);
  if (g_terminal_armed.load()) ::tcsetattr(g_terminal_fd, TCSANOW, &g_terminal);
}

}  // namespace brx::platform
