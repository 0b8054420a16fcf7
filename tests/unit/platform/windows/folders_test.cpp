// The known folders by the system's own account of them.
#include "platform/folders.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brx::platform {
namespace {

std::optional<std::wstring> env(const wchar_t* name) {
  wchar_t buf[32768];
  const DWORD n = ::GetEnvironmentVariableW(name, buf, 32768);
  if (n == 0 || n >= 32768) return std::nullopt;
  return std::wstring(buf, n);
}

// The variables the system sets for every process name the same folders.
TEST(WindowsFolders, TheProfileAndLocalAppData) {
  const auto home = home_dir();
  const auto data = local_app_data_dir();
  ASSERT_TRUE(home);
  ASSERT_TRUE(data);
  EXPECT_TRUE(home->is_absolute());
  EXPECT_TRUE(data->is_absolute());
  if (const auto profile = env(L"USERPROFILE")) {
    EXPECT_EQ(home->native(), *profile);
  }
  if (const auto local = env(L"LOCALAPPDATA")) {
    EXPECT_EQ(data->native(), *local);
  }
}

}  // namespace
}  // namespace brx::platform
