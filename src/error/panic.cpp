#include "error/panic.hpp"

#include "error/error_line.hpp"
#include "platform/crash.hpp"
#include "platform/interrupt.hpp"
#include "platform/stream.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace brx {
namespace {

constexpr int kPanicExit = 6;

// Set by whichever path reports first, so a fault while reporting never starts a second line.
std::atomic<bool> g_panicking{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the crash path needs a lock-free flag");

// The location-less line, rendered at installation: a crash handler may neither
// allocate nor take locks, and a failed allocation may be what ended the program.
std::array<char, 256> g_unknown_line{};
std::size_t g_unknown_len = 0;

void on_crash() noexcept {
  platform::run_interrupt_cleanup();
  if (!g_panicking.exchange(true)) platform::write_stderr_now(g_unknown_line.data(), g_unknown_len);
  platform::exit_now(kPanicExit);
}

[[noreturn]] void on_terminate() {
  platform::run_interrupt_cleanup();
  if (!g_panicking.exchange(true)) {
    // Under the stream's lock, after what is already buffered, so nothing interleaves with the line.
    platform::StreamLock lock(stderr);
    (void)platform::flush_locked(stderr);
    platform::write_stderr_now(g_unknown_line.data(), g_unknown_len);
  }
  platform::exit_now(kPanicExit);
}

bool install() {
  const std::string line = render_error_line(error_report(err::Internal{"panic at unknown"}));
  g_unknown_len = std::min(line.size(), g_unknown_line.size());
  std::memcpy(g_unknown_line.data(), line.data(), g_unknown_len);

  std::set_terminate(on_terminate);
  platform::install_crash_handler(on_crash);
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
  platform::exit_now(kPanicExit);
}

}  // namespace brx
