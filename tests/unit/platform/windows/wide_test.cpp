// The form of a path every call into Windows is given: as it is while the plain calls
// take it, else the extended form, made whole first since the system takes that as it is.
#include "platform/windows/wide.hpp"

#include <gtest/gtest.h>

#include <string>

namespace brx::platform {
namespace {

TEST(WindowsPaths, LongPathsTakeTheExtendedForm) {
  const std::wstring a(100, L'a');
  const std::wstring b(100, L'b');
  const std::wstring c(100, L'c');
  struct Row {
    const char* what;
    std::wstring path;
    std::wstring given;
  };
  const Row rows[] = {
      {"a short path, as it is", L"C:/x/../y", L"C:/x/../y"},
      {"a long one", L"C:\\" + a + L"\\" + b + L"\\" + c, L"\\\\?\\C:\\" + a + L"\\" + b + L"\\" + c},
      {"its separators and dots resolved", L"C:/" + a + L"/./" + b + L"/x/../" + c,
       L"\\\\?\\C:\\" + a + L"\\" + b + L"\\" + c},
      {"on a share", L"\\\\host\\share\\" + a + L"\\" + b + L"\\" + c,
       L"\\\\?\\UNC\\host\\share\\" + a + L"\\" + b + L"\\" + c},
      {"already extended", L"\\\\?\\C:\\" + a + L"\\..\\" + b + L"\\" + c, L"\\\\?\\C:\\" + a + L"\\..\\" + b + L"\\" + c},
  };
  for (const auto& row : rows) EXPECT_EQ(win::api_path(row.path), row.given) << row.what;
}

TEST(WindowsPaths, AFullPathIsAbsolute) {
  const std::wstring full = win::full_path(L"x");
  ASSERT_FALSE(full.empty());
  EXPECT_TRUE(std::filesystem::path(full).is_absolute());
  EXPECT_TRUE(full.ends_with(L"\\x"));
  EXPECT_EQ(win::full_path(L"C:/a/./b/../c"), L"C:\\a\\c");
}

}  // namespace
}  // namespace brx::platform
