// The faults that end a Windows process, each reported by the one panic line and exit code
// 6, and an end that runs nothing more.
#include "error/panic.hpp"
#include "platform/crash.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

const std::string kPanicLine =
    R"({"error":{"kind":"internal","action":"internal","message":"panic at unknown"}})"
    "\n";

// A page no one may touch (under wine the page at address 0 can be written).
void access_violation() {
  void* page = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
  *static_cast<volatile int*>(page) = 1;
}

volatile std::uint64_t g_depth = ~std::uint64_t{0};
std::uint64_t recurse(std::uint64_t n) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(n);
  if (n == 0) return frame[0];
  return recurse(n - 1) + static_cast<std::uint64_t>(frame[0]);
}
void stack_overflow() { (void)recurse(g_depth); }

void divide_by_zero() {
  volatile int zero = 0;
  volatile int two = 2;
  volatile int x = two / zero;
  (void)x;
}

void unknown_exception() { ::RaiseException(0xE0000001, EXCEPTION_NONCONTINUABLE, 0, nullptr); }

void fault_on_another_thread() {
  std::thread(access_violation).join();
}

TEST(WindowsCrashDeathTest, EveryFaultEndsWithThePanicLine) {
  struct Row {
    const char* name;
    void (*fault)();
  };
  const Row rows[] = {
      {"access violation", access_violation},
      {"stack overflow", stack_overflow},
      {"abort", [] { std::abort(); }},
      {"integer division by zero", divide_by_zero},
      {"illegal instruction", [] { __builtin_trap(); }},
      {"an exception of no one's", unknown_exception},
      {"a fault on another thread", fault_on_another_thread},
      // The C runtime's own signals for faults, as raise() sends them.
      {"SIGSEGV", [] { std::raise(SIGSEGV); }},
      {"SIGILL", [] { std::raise(SIGILL); }},
      {"SIGFPE", [] { std::raise(SIGFPE); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EXIT(
        {
          brx::platform::disable_crash_dumps();
          brx::install_panic_hook();
          row.fault();
        },
        testing::ExitedWithCode(6), testing::Eq(kPanicLine));
  }
}

TEST(WindowsCrashDeathTest, ExitNowRunsNothingMore) {
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("exit handler", stderr); });
        brx::platform::exit_now(5);
      },
      testing::ExitedWithCode(5), testing::Eq(""));
}

}  // namespace
