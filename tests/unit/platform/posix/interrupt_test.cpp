// What an interrupting signal undoes before it ends the process as usual, and what
// a crash undoes on its way out.
#include "platform/interrupt.hpp"

#include "error/panic.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using brx::platform::RemoveOnInterrupt;

// The process id in the name keeps concurrent runs of the test apart.
fs::path fresh_file(const std::string& name) {
  const fs::path p = fs::temp_directory_path() / ("brx-interrupt-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(p) << "tok-secret";
  return p;
}

TEST(InterruptDeathTest, ARegisteredFileGoesAndTheSignalStillEndsTheProcess) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const fs::path p = fresh_file("registered");
    // The block runs in a forked child; the file being gone in the parent afterwards means the
    // child removed it before the signal's default action ended it.
    EXPECT_EXIT(
        {
          RemoveOnInterrupt remove(p);
          std::raise(sig);
          std::_Exit(0);
        },
        testing::KilledBySignal(sig), "");
    EXPECT_FALSE(fs::exists(p));
  }
}

TEST(InterruptDeathTest, NothingIsTouchedOnceReleasedOrWhenTheSignalIsIgnored) {
  const fs::path released = fresh_file("released");
  // The guard is destroyed before the signal, so the file must survive.
  EXPECT_EXIT(
      {
        { RemoveOnInterrupt remove(released); }
        std::raise(SIGTERM);
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(fs::exists(released));
  fs::remove(released);

  // Started under nohup: the hang-up was to be ignored, and still is.
  const fs::path ignored = fresh_file("ignored");
  // SIGHUP is ignored before the guard is made; exit code 3 shows the raise returned and the
  // process went on.
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        RemoveOnInterrupt remove(ignored);
        std::raise(SIGHUP);
        std::_Exit(3);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_TRUE(fs::exists(ignored));
  fs::remove(ignored);
}

TEST(InterruptDeathTest, ACrashRemovesTheFileToo) {
  const fs::path p = fresh_file("crash");
  // With the panic hook installed, a segfault ends with exit code 6 and "panic at unknown" on
  // stderr.
  EXPECT_EXIT(
      {
        brx::install_panic_hook();
        RemoveOnInterrupt remove(p);
        std::raise(SIGSEGV);
      },
      testing::ExitedWithCode(6), "panic at unknown");
  EXPECT_FALSE(fs::exists(p));
}

}  // namespace
