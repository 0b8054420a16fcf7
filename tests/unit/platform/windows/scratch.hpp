#pragma once
// A folder of the test's own under the temporary folder, removed at the end, and the
// few Windows calls the tests of the platform layer share.
#include "platform/dirs.hpp"

#include <windows.h>
#include <winioctl.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>

namespace brx::platform::test {

class Scratch {
 public:
  Scratch() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::path(std::wstring(temp, n)) /
           (L"brx-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++));
    ::CreateDirectoryW(dir_.c_str(), nullptr);
  }
  ~Scratch() { (void)platform::remove_tree(dir_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

inline bool write_file(const std::filesystem::path& p, std::string_view text) {
  const HANDLE h = ::CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  const bool ok = ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) && n == text.size();
  return ::CloseHandle(h) && ok;
}

// A junction (a mount point) at link leading to the folder target, made as the system's
// own tools make it. False where the file system makes none (wine 8 does not).
inline bool make_junction(const std::filesystem::path& link, const std::filesystem::path& target) {
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
  const HANDLE h = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // The mount point's reparse data: the target's NT name, then its printed name.
  const std::wstring sub = L"\\??\\" + std::filesystem::absolute(target).native();
  const std::wstring print = std::filesystem::absolute(target).native();
  std::wstring names = sub + L'\0' + print + L'\0';
  const auto name_bytes = static_cast<USHORT>(names.size() * sizeof(wchar_t));
  std::string buf(16 + name_bytes, '\0');
  const auto put16 = [&](std::size_t at, USHORT v) { std::memcpy(buf.data() + at, &v, 2); };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buf.data(), &tag, 4);
  put16(4, static_cast<USHORT>(8 + name_bytes));                        // the data after the header
  put16(8, 0);                                                          // the substitute name's offset
  put16(10, static_cast<USHORT>(sub.size() * sizeof(wchar_t)));         // and length
  put16(12, static_cast<USHORT>((sub.size() + 1) * sizeof(wchar_t)));   // the print name's offset
  put16(14, static_cast<USHORT>(print.size() * sizeof(wchar_t)));       // and length
  std::memcpy(buf.data() + 16, names.data(), name_bytes);
  DWORD n = 0;
  const bool ok = ::DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0,
                                    &n, nullptr) != 0;
  ::CloseHandle(h);
  if (!ok) ::RemoveDirectoryW(link.c_str());
  return ok;
}

// A symbolic link to a folder; false where none can be made (no privilege, or wine 8,
// whose call claims success and makes nothing).
inline bool make_dir_symlink(const std::filesystem::path& link, const std::filesystem::path& target) {
  // Without the privilege, developer mode still allows one.
  const DWORD flags = SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) return false;
  const DWORD a = ::GetFileAttributesW(link.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Whether the tests run under wine, whose emulation of a few things is known to fall
// short of Windows (each test that asks says what).
inline bool under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The path in the extended form, which the plain calls need past MAX_PATH; it must be absolute.
inline std::wstring extended(const std::filesystem::path& p) { return L"\\\\?\\" + p.native(); }

inline bool exists_itself(const std::filesystem::path& p) { return ::GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace brx::platform::test
