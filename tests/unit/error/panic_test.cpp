#include "error/panic.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

std::string panic_line(const std::string& location) {
  return R"({"error":{"kind":"internal","action":"internal","message":"panic at )" + location + "\"}}\n";
}

// The whole of stderr must be the one line: nothing of the fault's own text, no second line.
testing::Matcher<const std::string&> only(const std::string& location) {
  return testing::Matcher<const std::string&>(panic_line(location));
}

constexpr int kPanicLine = __LINE__ + 1;
[[noreturn]] void panic_here() { BRX_PANIC(); }

void throw_secret() { throw std::runtime_error("secret payload"); }
void escape_noexcept() noexcept { throw_secret(); }

volatile std::uint64_t g_depth = ~std::uint64_t{0};
std::uint64_t recurse(std::uint64_t n) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(n);
  if (n == 0) return frame[0];
  return recurse(n - 1) + static_cast<std::uint64_t>(frame[0]);
}

TEST(PanicDeathTest, PanicNamesItsSourceLocation) {
  EXPECT_EXIT(
      {
        brx::install_panic_hook();
        panic_here();
      },
      testing::ExitedWithCode(6), only("tests/unit/error/panic_test.cpp:" + std::to_string(kPanicLine)));
}

TEST(PanicDeathTest, UncaughtExceptionHidesItsText) {
  EXPECT_EXIT(
      {
        brx::install_panic_hook();
        escape_noexcept();
      },
      testing::ExitedWithCode(6), only("unknown"));
}

// The faults both systems raise as signals; SIGBUS, POSIX's alone, in posix/panic_test.cpp.
TEST(PanicDeathTest, FatalSignals) {
  for (int sig : {SIGSEGV, SIGFPE, SIGILL}) {
    SCOPED_TRACE(sig);
    EXPECT_EXIT(
        {
          brx::install_panic_hook();
          std::raise(sig);
        },
        testing::ExitedWithCode(6), only("unknown"));
  }
}

TEST(PanicDeathTest, Abort) {
  EXPECT_EXIT(
      {
        brx::install_panic_hook();
        std::abort();
      },
      testing::ExitedWithCode(6), only("unknown"));
}

// The handler has to run on its own stack when the fault is the stack running out.
TEST(PanicDeathTest, StackOverflow) {
  EXPECT_EXIT(
      {
        brx::install_panic_hook();
        (void)recurse(g_depth);
      },
      testing::ExitedWithCode(6), only("unknown"));
}

TEST(PanicDeathTest, InstallingTwiceIsHarmless) {
  EXPECT_EXIT(
      {
        brx::install_panic_hook();
        brx::install_panic_hook();
        std::raise(SIGSEGV);
      },
      testing::ExitedWithCode(6), only("unknown"));
}

}  // namespace
