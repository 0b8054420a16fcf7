// What the end-to-end tests need to see or do as a Windows program, beside brx.exe
// under wine, where a Linux test program sees only the Unix side of a file:
//   windows_probe access PATH   prints the current user's SID and the path's access
//                               list, both as SDDL, a line each
//   windows_probe hold PATH [read-write]
//                               opens the file for reading, sharing everything as brx's
//                               own reads do (or, with read-write, sharing no delete, as
//                               a C runtime's fopen does), prints "held" and keeps it open
//                               until its standard input ends
//   windows_probe without HANDLES PROGRAM [ARG...]
//                               runs the program without the standard handles HANDLES
//                               names ("1", "02": 0 input, 1 output, 2 error), as a
//                               parent that has none to give starts it, the others its
//                               own; exits with the program's exit code
// Exit code 0 when it did so, 1 with the system's error code on standard error when not.
#include <windows.h>

#include <sddl.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "%s failed: %lu\n", what, static_cast<unsigned long>(::GetLastError()));
  return 1;
}

// The wide text as UTF-8, which the tests compare.
std::string utf8(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0u, '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  if (!out.empty()) out.pop_back();
  return out;
}

int access(const wchar_t* path) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return fail("OpenProcessToken");
  DWORD size = 0;
  (void)::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) return fail("GetTokenInformation");
  ::CloseHandle(token);
  wchar_t* sid = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
    return fail("ConvertSidToStringSid");
  }

  // Read through a handle of the entry itself: a link's own list, not its target's.
  HANDLE h = ::CreateFileW(path, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail("CreateFile");
  size = 0;
  (void)::GetKernelObjectSecurity(h, DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<unsigned char> sd(size);
  if (size == 0 || !::GetKernelObjectSecurity(h, DACL_SECURITY_INFORMATION, sd.data(), size, &size)) {
    return fail("GetKernelObjectSecurity");
  }
  ::CloseHandle(h);
  wchar_t* sddl = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &sddl, nullptr)) {
    return fail("ConvertSecurityDescriptorToStringSecurityDescriptor");
  }
  std::printf("%s\n%s\n", utf8(sid).c_str(), utf8(sddl).c_str());
  ::LocalFree(sid);
  ::LocalFree(sddl);
  return 0;
}

int hold(const wchar_t* path, DWORD share) {
  HANDLE h = ::CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail("CreateFile");
  std::printf("held\n");
  std::fflush(stdout);
  char buf[256];
  DWORD n = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &n, nullptr) && n > 0) {
  }
  ::CloseHandle(h);
  return 0;
}

// The argument as the program's command line must hold it to read it back whole.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes double only before a quote; the quote itself is escaped.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

int without(const std::wstring& handles, int argc, wchar_t** argv) {
  std::wstring line;
  for (int i = 3; i < argc; ++i) line += (line.empty() ? L"" : L" ") + quoted(argv[i]);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  HANDLE* const slots[] = {&start.hStdInput, &start.hStdOutput, &start.hStdError};
  const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int i = 0; i < 3; ++i) {
    if (handles.find(static_cast<wchar_t>(L'0' + i)) != std::wstring::npos) {
      *slots[i] = nullptr;
      continue;
    }
    // Handed down only when inheritable.
    if (!::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(ids[i]), ::GetCurrentProcess(), slots[i], 0, TRUE,
                           DUPLICATE_SAME_ACCESS)) {
      return fail("DuplicateHandle");
    }
  }
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(argv[3], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &started)) {
    return fail("CreateProcess");
  }
  for (HANDLE* slot : slots) {
    if (*slot != nullptr) ::CloseHandle(*slot);
  }
  ::CloseHandle(started.hThread);
  ::WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 1;
  if (!::GetExitCodeProcess(started.hProcess, &code)) return fail("GetExitCodeProcess");
  return static_cast<int>(code);
}

}  // namespace

int main() {
  // The arguments as the command line holds them, in UTF-16: a path may be any text.
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  const std::wstring verb = argv != nullptr && argc >= 3 ? argv[1] : L"";
  const std::wstring sharing = argc == 4 ? argv[3] : L"";
  if (verb == L"access" && argc == 3) return access(argv[2]);
  if (verb == L"hold" && argc == 3) return hold(argv[2], FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (verb == L"hold" && sharing == L"read-write") return hold(argv[2], FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (verb == L"without" && argc >= 4) return without(argv[2], argc, argv);
  std::fprintf(stderr, "usage: windows_probe access PATH | hold PATH [read-write] | without HANDLES PROGRAM [ARG...]\n");
  return 2;
}
