#include "platform/crash.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>

namespace brx::platform {
namespace {

void (*g_on_crash)() noexcept = nullptr;

constexpr std::array kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Well above what the handler needs (it writes one prepared line and exits), and above
// the kernel's minimum signal stack even with the widest vector registers saved.
alignas(16) std::array<char, 64 * 1024> g_signal_stack{};

extern "C" void on_fatal_signal(int) { g_on_crash(); }

}  // namespace

void disable_crash_dumps() noexcept {
  // The soft limit is enough for us; the hard one is left to the children of
  // update, which start with our soft limit and may raise it for themselves.
  rlimit limit{};
  if (::getrlimit(RLIMIT_CORE, &limit) != 0) limit.rlim_max = 0;
  limit.rlim_cur = 0;
  (void)::setrlimit(RLIMIT_CORE, &limit);
}

void install_crash_handler(void (*on_crash)() noexcept) noexcept {
  g_on_crash = on_crash;
  // A stack overflow leaves no stack to run the handler on. The handler's own stack is
  // static: it must outlive every frame, and a heap block held by nothing would be a
  // leak to any leak checker at exit.
  stack_t alt{};
  alt.ss_sp = g_signal_stack.data();
  alt.ss_size = g_signal_stack.size();
  (void)::sigaltstack(&alt, nullptr);

  struct sigaction sa{};
  sa.sa_handler = on_fatal_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kFatalSignals) sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = SA_ONSTACK;
  for (int sig : kFatalSignals) (void)::sigaction(sig, &sa, nullptr);
}

void exit_now(int code) noexcept { ::_exit(code); }

}  // namespace brx::platform
