#pragma once
// A console for the tests of what only a console shows: this test program runs again, as
// a child attached to a pseudo console of its own, and does one scenario there. What the
// console showed comes back as the bytes a terminal would get (UTF-8 with control
// sequences), with what the scenario wrote into its result file and its exit code. Tests
// run without a console of their own (ctest gives them pipes), and one is made here
// because a console cannot be faked.
//
// Included first: the pseudo console's API is declared only for Windows 10 1809 and later.
#ifndef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000006  // NTDDI_WIN10_RS5
#endif
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace brx_test {

struct ConsoleRun {
  std::string screen;  // what the console showed
  std::string result;  // what the scenario wrote with write_result
  DWORD exit_code = 0;
};

inline const wchar_t* kScenarioVariable = L"BRX_CONSOLE_SCENARIO";
inline const wchar_t* kResultVariable = L"BRX_CONSOLE_RESULT";

inline std::wstring widen(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Runs the scenario in a child attached to a new console, types `typed` there, and waits
// for the child to end.
inline ConsoleRun run_in_console(std::string_view scenario, std::string_view typed = {}) {
  ConsoleRun run;
  // Under wine the first program of a prefix's server that asks for the desktop starts
  // the desktop's own process, which then stays attached to that program's console: were
  // it the child's pseudo console, the console's output would never end and the reader
  // below would wait for ever. Asked here first, the desktop attaches to none of them.
  (void)::GetDesktopWindow();
  HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
  if (!::CreatePipe(&in_read, &in_write, nullptr, 0) || !::CreatePipe(&out_read, &out_write, nullptr, 0)) {
    run.exit_code = ~DWORD{0};
    return run;
  }
  HPCON console = nullptr;
  const HRESULT made = ::CreatePseudoConsole(COORD{120, 40}, in_read, out_write, 0, &console);
  // The console holds its own copies.
  ::CloseHandle(in_read);
  ::CloseHandle(out_write);
  if (FAILED(made)) {
    ::CloseHandle(in_write);
    ::CloseHandle(out_read);
    run.exit_code = ~DWORD{0};
    return run;
  }
  // The console's output is read all along: a full pipe would stop it, and the child with it.
  std::thread reader([&] {
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(out_read, buf, sizeof buf, &n, nullptr) && n > 0) run.screen.append(buf, n);
  });

  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  ::InitializeProcThreadAttributeList(attributes, 1, 0, &size);
  ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console, nullptr,
                              nullptr);
  STARTUPINFOEXW start{};
  start.StartupInfo.cb = sizeof start;
  start.lpAttributeList = attributes;
  // None of our own standard handles: the child finds the console's.
  start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;

  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\"";
  const std::filesystem::path result_file =
      std::filesystem::temp_directory_path() /
      (L"brx-console-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + widen(scenario) + L".out");
  std::filesystem::remove(result_file);
  ::SetEnvironmentVariableW(kScenarioVariable, widen(scenario).c_str());
  ::SetEnvironmentVariableW(kResultVariable, result_file.c_str());
  PROCESS_INFORMATION child{};
  const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                                        nullptr, nullptr, &start.StartupInfo, &child);
  ::SetEnvironmentVariableW(kScenarioVariable, nullptr);
  ::SetEnvironmentVariableW(kResultVariable, nullptr);
  ::DeleteProcThreadAttributeList(attributes);
  if (started) {
    DWORD n = 0;
    if (!typed.empty()) ::WriteFile(in_write, typed.data(), static_cast<DWORD>(typed.size()), &n, nullptr);
    // Not a measure of speed: a child that hangs fails the test instead of the whole run.
    if (::WaitForSingleObject(child.hProcess, 60'000) != WAIT_OBJECT_0) ::TerminateProcess(child.hProcess, 0xDEAD);
    ::WaitForSingleObject(child.hProcess, INFINITE);
    ::GetExitCodeProcess(child.hProcess, &run.exit_code);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
  } else {
    run.exit_code = ~DWORD{0};
  }
  ::ClosePseudoConsole(console);
  ::CloseHandle(in_write);
  reader.join();
  ::CloseHandle(out_read);
  std::ifstream in(result_file, std::ios::binary);
  run.result.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove(result_file);
  return run;
}

// The screen's text without its control sequences (the console moves the cursor, hides and
// shows it between writes).
inline std::string shown_text(std::string_view screen) {
  std::string text;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen[i] != '\x1b') {
      text.push_back(screen[i]);
      continue;
    }
    if (i + 1 >= screen.size()) break;
    const char kind = screen[++i];
    if (kind == '[') {  // up to a final byte in @..~
      while (i + 1 < screen.size() && !(screen[i + 1] >= '@' && screen[i + 1] <= '~')) ++i;
      ++i;
    } else if (kind == ']') {  // up to BEL or ESC backslash
      while (i + 1 < screen.size() && screen[i + 1] != '\a' && screen[i + 1] != '\x1b') ++i;
      ++i;
      if (i < screen.size() && screen[i] == '\x1b') ++i;
    }
  }
  return text;
}

// In the child: what the scenario tells the test.
inline void write_result(std::string_view text) {
  if (const wchar_t* path = ::_wgetenv(kResultVariable)) {
    std::ofstream(path, std::ios::binary | std::ios::app).write(text.data(), static_cast<std::streamsize>(text.size()));
  }
}

using Scenario = std::function<int()>;

// Called once from each test file while the program starts: when this process is the child
// of run_in_console and the scenario is one of these, it runs with the console as its
// standard input, output and error, and the process ends with what it returns.
inline bool serve_console_scenarios(std::initializer_list<std::pair<std::string_view, Scenario>> scenarios) {
  const wchar_t* asked = ::_wgetenv(kScenarioVariable);
  if (asked == nullptr) return false;
  for (const auto& [name, scenario] : scenarios) {
    if (widen(name) != asked) continue;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const HANDLE in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    ::SetStdHandle(STD_INPUT_HANDLE, in);
    ::SetStdHandle(STD_OUTPUT_HANDLE, out);
    ::SetStdHandle(STD_ERROR_HANDLE, out);
    ::ExitProcess(static_cast<UINT>(scenario()));
  }
  return false;
}

// The console input mode of standard input, as text for a result.
inline std::string input_mode_text() {
  DWORD mode = 0;
  if (!::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode)) return "none";
  std::ostringstream text;
  text << std::hex << mode;
  return text.str();
}

}  // namespace brx_test
