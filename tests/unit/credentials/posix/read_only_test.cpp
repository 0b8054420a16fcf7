// A read-only switch whose bytes are no UTF-8: POSIX variables hold any bytes.
#include "credentials/read_only.hpp"

#include "support/test_env.hpp"

#include <gtest/gtest.h>

namespace {

using namespace brx;

TEST(ReadOnlySwitch, BytesThatAreNoUtf8) {
  test::TestEnv env;
  env.set("BRX_READ_ONLY", "on\xFF");
  EXPECT_EQ(credentials::read_only_from_env().error().get<err::Args>()->message, "BRX_READ_ONLY 必须是有效的 Unicode 值");
}

}  // namespace
