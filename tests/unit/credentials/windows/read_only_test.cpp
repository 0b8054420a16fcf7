// A read-only switch that is no valid text: Windows variables are UTF-16, where an unpaired
// surrogate is what no UTF-8 can hold.
#include "credentials/read_only.hpp"

#include "support/test_env.hpp"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

using namespace brx;

TEST(ReadOnlySwitch, AnUnpairedSurrogate) {
  test::TestEnv env;
  env.unset("BRX_READ_ONLY");  // and back as it was at the end
  const wchar_t value[] = {L'o', L'n', static_cast<wchar_t>(0xDC00), 0};
  ASSERT_TRUE(::SetEnvironmentVariableW(L"BRX_READ_ONLY", value));
  EXPECT_EQ(credentials::read_only_from_env().error().get<err::Args>()->message, "BRX_READ_ONLY 必须是有效的 Unicode 值");
}

}  // namespace
