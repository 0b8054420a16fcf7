/*
 * Checks how the read-only switch is read from BRX_READ_ONLY: which values turn it on, which count
 * as off, and how any other value is refused with an argument error that quotes the value.
 */
#include "credentials/read_only.hpp"

#include "support/test_env.hpp"

#include <gtest/gtest.h>

namespace {

using namespace brx;

TEST(ReadOnlySwitch, Values) {
  test::TestEnv env;
  auto r = credentials::read_only_from_env();
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  struct Case {
    const char* value;
    bool on;
  };
  // Surrounding whitespace, the ideographic space included, is trimmed and case is ignored; an
  // empty or blank value counts as off.
  for (const Case c : {Case{"", false}, Case{"  \t", false}, Case{"1", true}, Case{"TRUE", true}, Case{" On \n", true},
                       Case{"\u3000true", true}}) {
    env.set("BRX_READ_ONLY", c.value);
    auto v = credentials::read_only_from_env();
    ASSERT_TRUE(v) << c.value;
    EXPECT_EQ(*v, c.on) << c.value;
  }
  for (const char* bad : {"0", "false", "off", "yes", " Off "}) {
    env.set("BRX_READ_ONLY", bad);
    auto v = credentials::read_only_from_env();
    ASSERT_FALSE(v) << bad;
    EXPECT_EQ(v.error().get<err::Args>()->message,
              std::string("BRX_READ_ONLY 只接受 1/true/on（开启只读）；关闭只读的唯一方式是 unset 掉这个变量，不要设成 \"") + bad + "\"");
  }
  // A quote inside the refused value appears backslash-escaped in the message.
  env.set("BRX_READ_ONLY", "a\"b");
  EXPECT_EQ(credentials::read_only_from_env().error().get<err::Args>()->message,
            "BRX_READ_ONLY 只接受 1/true/on（开启只读）；关闭只读的唯一方式是 unset 掉这个变量，不要设成 \"a\\\"b\"");
}

// A value that is no valid text is refused as such; each system has its own kind of it:
// posix/ and windows/read_only_test.cpp.

}  // namespace
