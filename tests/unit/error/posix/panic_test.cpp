// The fatal signal only POSIX has: a bus error ends with the panic line too.
#include "error/panic.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

TEST(PanicDeathTest, BusError) {
  EXPECT_EXIT(
      {
        brx::install_panic_hook();
        std::raise(SIGBUS);
      },
      testing::ExitedWithCode(6),
      testing::Eq(std::string(R"({"error":{"kind":"internal","action":"internal","message":"panic at unknown"}})") + "\n"));
}

}  // namespace
