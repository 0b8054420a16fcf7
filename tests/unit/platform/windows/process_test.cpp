// The Windows form of the process road as it stands: the running program's canonical
// name, and no package manager run yet.
#include "platform/process.hpp"

#include "platform/text.hpp"
#include "unit/platform/windows/scratch.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace brx::platform {
namespace {

// The same file: its volume and its number there.
bool same_file(const std::wstring& a, const std::wstring& b) {
  const auto id = [](const std::wstring& p) {
    const HANDLE h = ::CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = h != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(h, &info);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    return ok ? std::to_wstring(info.dwVolumeSerialNumber) + L":" + std::to_wstring(info.nFileIndexHigh) + L":" +
                    std::to_wstring(info.nFileIndexLow)
              : std::wstring(L"none");
  };
  return id(a) != L"none" && id(a) == id(b);
}

TEST(WindowsProcess, TheRunningProgramInItsExtendedForm) {
  const auto path = current_executable_path();
  ASSERT_TRUE(path) << path.error();
  ASSERT_TRUE(path->starts_with("\\\\?\\")) << *path;
  wchar_t module[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
  const std::wstring started(module, n);
  EXPECT_TRUE(same_file(path_of(*path).native(), started)) << *path;
  const std::string name = path_text(std::filesystem::path(started).filename());
  EXPECT_TRUE(path->ends_with("\\" + name)) << *path;
}

TEST(WindowsProcess, NoPackageManagerRunsYet) {
  test::Scratch s;
  const std::string made = path_text(s.dir() / L"made");
  const auto r = run_program("cmd.exe", {"/c", "echo x > \"" + made + "\""});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Windows 版 brx 尚不能运行包管理器");
  EXPECT_FALSE(test::exists_itself(s.dir() / L"made"));
}

}  // namespace
}  // namespace brx::platform
