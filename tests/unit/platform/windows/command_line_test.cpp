// The program's arguments as a Windows program receives them: the test program runs
// itself with a line of hard arguments and this very test, in the child, writes down
// what program_arguments gave it.
#include "platform/command_line.hpp"

#include "platform/text.hpp"
#include "unit/platform/windows/scratch.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace brx::platform {
namespace {

constexpr const wchar_t* kReportTo = L"BRX_TEST_ARGUMENTS_TO";
constexpr const char* kTest = "WindowsCommandLine.EachArgumentArrivesWhole";

TEST(WindowsCommandLine, EachArgumentArrivesWhole) {
  wchar_t report[MAX_PATH * 4];
  if (const DWORD n = ::GetEnvironmentVariableW(kReportTo, report, MAX_PATH * 4); n > 0 && n < MAX_PATH * 4) {
    // The child: every argument after its own name, each ended by a NUL.
    std::ofstream out(std::filesystem::path(report), std::ios::binary);
    for (const auto& a : program_arguments(0, nullptr)) out << a << '\0';
    return;
  }
  const std::vector<std::string> hard = {
      "a b", "", "c\\\"d", "\xE4\xB8\xAD\xE6\x96\x87", "tail\\", "quoted \\\\", "\t", "%PATH%", "\xF0\x9F\x98\x80",
      "x\"\"y", "a\xED\xA0\x80z",  // an unpaired surrogate, as Windows may pass one
  };
  test::Scratch s;
  const std::filesystem::path to = s.dir() / L"arguments";
  wchar_t module[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
  std::u16string line = quote_argument(std::u16string(module, module + n));
  line += u' ';
  line += quote_argument(utf16_from_utf8(std::string("--gtest_filter=") + kTest));
  for (const auto& a : hard) {
    line += u' ';
    line += quote_argument(utf16_from_utf8(a));
  }
  std::wstring command(line.begin(), line.end());

  ::SetEnvironmentVariableW(kReportTo, to.c_str());
  const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  ::SetHandleInformation(nul, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nul;  // the child's own test report is not ours
  PROCESS_INFORMATION pi{};
  const bool started = ::CreateProcessW(module, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  ::SetEnvironmentVariableW(kReportTo, nullptr);
  ::CloseHandle(nul);
  ASSERT_TRUE(started);
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hProcess);
  ::CloseHandle(pi.hThread);
  EXPECT_EQ(code, 0u);

  std::ifstream in(to, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string want = std::string("--gtest_filter=") + kTest + '\0';
  for (const auto& a : hard) want += a + '\0';
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace brx::platform
