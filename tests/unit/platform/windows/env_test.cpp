// Environment variables read wide and given as UTF-8, and changes that reach the C
// runtime's copy too (libraries read variables through it).
#include "platform/env.hpp"

#include "json/format.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace brx::platform {
namespace {

TEST(WindowsEnv, ValuesAreReadWideAsUtf8) {
  struct Row {
    const wchar_t* value;  // null: not set
    std::optional<std::string> read;
  };
  const std::wstring long_value(300, L'x');
  const std::vector<Row> rows = {
      {L"\u4E2D\u6587 \u503C", "\xE4\xB8\xAD\xE6\x96\x87 \xE5\x80\xBC"},
      {L"\U0001F600", "\xF0\x9F\x98\x80"},
      {L"", ""},
      {nullptr, std::nullopt},
      {long_value.c_str(), std::string(300, 'x')},  // past the first buffer
  };
  for (const auto& r : rows) {
    ::SetEnvironmentVariableW(L"BRX_TEST_WIDE", r.value);
    EXPECT_EQ(get_env("BRX_TEST_WIDE"), r.read);
  }
  ::SetEnvironmentVariableW(L"BRX_TEST_WIDE", nullptr);
}

TEST(WindowsEnv, AnUnpairedSurrogateIsNoValidText) {
  const wchar_t value[] = {L'a', static_cast<wchar_t>(0xD800), L'z', 0};
  ::SetEnvironmentVariableW(L"BRX_TEST_SURROGATE", value);
  const auto got = get_env("BRX_TEST_SURROGATE");
  ::SetEnvironmentVariableW(L"BRX_TEST_SURROGATE", nullptr);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "a\xED\xA0\x80z");
  EXPECT_FALSE(json::is_valid_utf8(*got));
}

TEST(WindowsEnv, ChangesReachTheRuntimesCopy) {
  set_env("BRX_TEST_BOTH", "\xE4\xB8\xAD");
  wchar_t buf[16] = {};
  EXPECT_EQ(::GetEnvironmentVariableW(L"BRX_TEST_BOTH", buf, 16), 1u);
  EXPECT_EQ(std::wstring(buf), L"\u4E2D");
  const wchar_t* runtime = ::_wgetenv(L"BRX_TEST_BOTH");
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(std::wstring(runtime), L"\u4E2D");
  EXPECT_EQ(get_env("BRX_TEST_BOTH"), "\xE4\xB8\xAD");

  // Set but empty, the process's environment keeps it (the runtime's holds no empty value).
  set_env("BRX_TEST_BOTH", "");
  EXPECT_EQ(get_env("BRX_TEST_BOTH"), "");

  unset_env("BRX_TEST_BOTH");
  EXPECT_EQ(::GetEnvironmentVariableW(L"BRX_TEST_BOTH", buf, 16), 0u);
  EXPECT_EQ(::_wgetenv(L"BRX_TEST_BOTH"), nullptr);
  EXPECT_EQ(get_env("BRX_TEST_BOTH"), std::nullopt);
}

}  // namespace
}  // namespace brx::platform
