#include "error/panic.hpp"

#include "error/error_line.hpp"
#include "json/print.hpp"
#include "platform/interrupt.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include <signal.h>
#include <unistd.h>

namespace brx {
namespace {

constexpr int kPanicExit = 6;

// Set by whichever path reports first, so a fault while reporting never starts a second line.
std::atomic<bool> g_panicking{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal path needs a lock-free flag");

// The location-less line, rendered at installation: a signal handler may neither
// allocate nor take locks, and a failed allocation may be what ended the program.
std::array<char, 256> g_unknown_line{};
std::size_t g_unknown_len = 0;

constexpr std::array kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Well above what the handler needs (it writes one prepared line and exits), and above
// the kernel's minimum signal stack even with the widest vector registers saved.
alignas(16) std::array<char, 64 * 1024> g_signal_stack{};

void write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += k;
    n -= static_cast<std::size_t>(k);
  }
}

extern "C" void on_fatal_signal(int) {
  platform::run_interrupt_cleanup();
  if (!g_panicking.exchange(true)) write_all(STDERR_FILENO, g_unknown_line.data(), g_unknown_len);
  ::_exit(kPanicExit);
}

[[noreturn]] void on_terminate() {
  platform::run_interrupt_cleanup();
  if (!g_panicking.exchange(true)) {
    // Under the stream's lock, after what is already buffered, so nothing interleaves with the line.
    json::StreamLock lock(stderr);
    (void)fflush_unlocked(stderr);
    write_all(STDERR_FILENO, g_unknown_line.data(), g_unknown_len);
  }
  ::_exit(kPanicExit);
}

bool install() {
  const std::string line = render_error_line(error_report(err::Internal{"panic at unknown"}));
  g_unknown_len = std::min(line.size(), g_unknown_line.size());
  std::memcpy(g_unknown_line.data(), line.data(), g_unknown_len);

  std::set_terminate(on_terminate);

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
  return true;
}

}  // namespace

void install_panic_hook() {
  [[maybe_unused]] static const bool installed = install();
}

void panic_at(const char* file, int line) {
  platform::run_interrupt_cleanup();
  if (!g_panicking.exchange(true)) {
    const std::string location = file != nullptr ? std::string(file) + ":" + std::to_string(line) : "unknown";
    print_error(err::Internal{"panic at " + location});
  }
  ::_exit(kPanicExit);
}

void ignore_sigpipe() {
  struct sigaction sa{};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  (void)::sigaction(SIGPIPE, &sa, nullptr);
}

}  // namespace brx
