// A package manager for the tests of brx update on Windows (pipx, or whatever a test
// copies it as): it does the steps of the file named as itself with ".steps" for ".exe"
// beside it (tools\pipx.exe reads tools\pipx.steps), one a line, then exits with 0.
//   out TEXT / err TEXT    writes the text and a line feed on standard output / error
//   out-bytes N / err-bytes N   writes N bytes there in one go
//   count N                writes the lines 1 to N on standard output
//   args                   writes its arguments (split as the project splits a command
//                          line), each ended by a NUL, to <name>.args beside itself
//   stdin                  reads standard input to its end and writes "stdin:<bytes>"
//   cwd                    writes "cwd:<its current folder>"
//   env NAME               writes "NAME=<its value>" ("NAME unset" when it has none)
//   env-file NAME          adds that line to <name>.env beside itself, standard output
//                          being brx's to read
//   console TEXT           writes the text on the console it shares, if any
//   echo-off               turns the console's echo off and leaves it so
//   mode                   writes the console's input mode, "mode:<hex>" ("mode:none")
//   tree MARK              starts a child, which starts a grandchild; both ignore Ctrl-C
//                          and Ctrl-Break, and live (holding our standard output and
//                          error) while their markers, the named events
//                          Local\brx-fake-MARK-child and …-grandchild, exist
//   member MARK MS         starts a process that holds none of our handles and lives MS
//                          milliseconds, its marker Local\brx-fake-MARK-member; at its
//                          end it writes the file <name>-MARK.done beside the program
//   leave MARK             starts a process that holds our standard output and error and
//                          lives (marker Local\brx-fake-MARK-left) until the named event
//                          Local\brx-fake-MARK-quit is set
//   breakaway              tries to start a process out of its job, and writes on
//                          standard error whether it could ("broke away" or "kept")
//   sleep MS / hang        sleeps; hangs for good
//   version CLI CONTRACT   writes {"cli":CLI,"contract":CONTRACT}
//   exit N                 exits with N (a negative N as the NTSTATUS it is)
// Every process it starts gives up after two minutes, so that a test that fails leaves
// nothing running for long.
#include "platform/command_line.hpp"
#include "platform/text.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr DWORD kGiveUpMs = 120'000;

std::wstring wide(const std::string& utf8) {
  const std::u16string u = brx::platform::utf16_from_utf8(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string narrow(const std::wstring& w) {
  return brx::platform::utf8_from_utf16(std::u16string(w.begin(), w.end()));
}

std::wstring own_path() {
  wchar_t path[32768];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, 32768);
  return std::wstring(path, n);
}

// Beside the program, its name's extension replaced.
std::wstring beside(const std::wstring& extension) {
  std::wstring path = own_path();
  const std::size_t dot = path.rfind(L'.');
  if (dot != std::wstring::npos && path.find(L'\\', dot) == std::wstring::npos) path.erase(dot);
  return path + extension;
}

void write(DWORD which, const std::string& text) {
  const HANDLE h = ::GetStdHandle(which);
  std::size_t at = 0;
  while (at < text.size()) {
    DWORD n = 0;
    if (!::WriteFile(h, text.data() + at, static_cast<DWORD>(text.size() - at), &n, nullptr)) return;
    at += n;
  }
}

std::wstring marker(const std::string& mark, const wchar_t* role) { return L"Local\\brx-fake-" + wide(mark) + L"-" + role; }

BOOL WINAPI ignore_all(DWORD) { return TRUE; }

// Starts this program again with the arguments, inheriting our standard handles or none.
bool start_self(const std::wstring& args, bool inherit_std, DWORD flags = 0) {
  std::wstring line = L"\"" + own_path() + L"\" " + args;
  STARTUPINFOW start{};
  start.cb = sizeof start;
  if (inherit_std) {
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      ::SetHandleInformation(::GetStdHandle(which), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
  }
  PROCESS_INFORMATION child{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit_std, flags, nullptr, nullptr, &start, &child)) {
    return false;
  }
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  return true;
}

// Waits until a process has made the named event.
bool wait_for(const std::wstring& name) {
  for (int i = 0; i < 6000; ++i) {
    if (const HANDLE h = ::OpenEventW(SYNCHRONIZE, FALSE, name.c_str())) {
      ::CloseHandle(h);
      return true;
    }
    ::Sleep(10);
  }
  return false;
}

// The processes it starts: `--member ROLE MARK [LIFE_MS]`.
int member(const std::vector<std::wstring>& args) {
  const std::wstring& role = args[2];
  const std::wstring& mark = args[3];
  ::SetConsoleCtrlHandler(ignore_all, TRUE);
  const std::wstring prefix = L"Local\\brx-fake-" + mark + L"-";
  const HANDLE alive = ::CreateEventW(nullptr, TRUE, FALSE, (prefix + role).c_str());
  (void)alive;  // held until the process ends
  if (role == L"child") {
    if (!start_self(L"--member grandchild " + mark, true) || !wait_for(prefix + L"grandchild")) return 1;
  }
  DWORD life = kGiveUpMs;
  if (role == L"member") life = static_cast<DWORD>(std::wcstoul(args[4].c_str(), nullptr, 10));
  if (role == L"left") {
    const HANDLE quit = ::CreateEventW(nullptr, TRUE, FALSE, (prefix + L"quit").c_str());
    ::WaitForSingleObject(quit, kGiveUpMs);
    return 0;
  }
  ::Sleep(life);
  if (role == L"member") std::ofstream(std::filesystem::path(beside(L"-" + mark + L".done")), std::ios::binary) << "done\n";
  return 0;
}

int step(const std::string& verb, const std::string& rest, const std::vector<std::string>& own_args) {
  const std::string first = rest.substr(0, rest.find(' '));
  const std::string second = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
  if (verb == "out") {
    write(STD_OUTPUT_HANDLE, rest + "\n");
  } else if (verb == "err") {
    write(STD_ERROR_HANDLE, rest + "\n");
  } else if (verb == "out-bytes") {
    write(STD_OUTPUT_HANDLE, std::string(std::stoul(rest), 'o'));
  } else if (verb == "err-bytes") {
    write(STD_ERROR_HANDLE, std::string(std::stoul(rest), 'e'));
  } else if (verb == "count") {
    std::string lines;
    for (unsigned long i = 1; i <= std::stoul(rest); ++i) lines += std::to_string(i) + "\n";
    write(STD_OUTPUT_HANDLE, lines);
  } else if (verb == "args") {
    std::ofstream file(std::filesystem::path(beside(L".args")), std::ios::binary);
    for (const auto& a : own_args) file << a << '\0';
  } else if (verb == "stdin") {
    std::string all;
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &n, nullptr) && n > 0) all.append(buf, n);
    write(STD_OUTPUT_HANDLE, "stdin:" + std::to_string(all.size()) + "\n");
  } else if (verb == "cwd") {
    wchar_t folder[32768];
    const DWORD n = ::GetCurrentDirectoryW(32768, folder);
    write(STD_OUTPUT_HANDLE, "cwd:" + narrow(std::wstring(folder, n)) + "\n");
  } else if (verb == "env" || verb == "env-file") {
    wchar_t value[32768];
    const DWORD n = ::GetEnvironmentVariableW(wide(rest).c_str(), value, 32768);
    const std::string line = n == 0 ? rest + " unset\n" : rest + "=" + narrow(std::wstring(value, n)) + "\n";
    if (verb == "env") {
      write(STD_OUTPUT_HANDLE, line);
    } else {
      std::ofstream(std::filesystem::path(beside(L".env")), std::ios::binary | std::ios::app) << line;
    }
  } else if (verb == "console") {
    const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD n = 0;
    if (console != INVALID_HANDLE_VALUE) ::WriteFile(console, rest.data(), static_cast<DWORD>(rest.size()), &n, nullptr);
  } else if (verb == "echo-off") {
    const HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (input != INVALID_HANDLE_VALUE && ::GetConsoleMode(input, &mode)) {
      ::SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT));
    }
  } else if (verb == "mode") {
    const HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    char text[16] = "none";
    if (input != INVALID_HANDLE_VALUE && ::GetConsoleMode(input, &mode)) std::snprintf(text, sizeof text, "%lx", mode);
    write(STD_OUTPUT_HANDLE, std::string("mode:") + text + "\n");
  } else if (verb == "tree") {
    if (!start_self(L"--member child " + wide(rest), true) || !wait_for(marker(rest, L"grandchild"))) return 1;
  } else if (verb == "member") {
    if (!start_self(L"--member member " + wide(first) + L" " + wide(second), false) ||
        !wait_for(marker(first, L"member"))) {
      return 1;
    }
  } else if (verb == "leave") {
    if (!start_self(L"--member left " + wide(rest), true) || !wait_for(marker(rest, L"left"))) return 1;
  } else if (verb == "breakaway") {
    const bool broke = start_self(L"--member member breakaway 0", false, CREATE_BREAKAWAY_FROM_JOB);
    write(STD_ERROR_HANDLE, broke ? "broke away\n" : "kept\n");
  } else if (verb == "sleep") {
    ::Sleep(static_cast<DWORD>(std::stoul(rest)));
  } else if (verb == "hang") {
    ::Sleep(kGiveUpMs);
  } else if (verb == "version") {
    write(STD_OUTPUT_HANDLE, "{\"cli\":\"" + first + "\",\"contract\":\"" + second + "\"}\n");
  } else if (verb == "exit") {
    ::ExitProcess(static_cast<UINT>(std::stol(rest)));
  } else {
    write(STD_ERROR_HANDLE, "unknown step: " + verb + "\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main() {
  std::vector<std::wstring> wargs;
  std::vector<std::string> args;
  {
    const wchar_t* line = ::GetCommandLineW();
    const std::u16string_view text(reinterpret_cast<const char16_t*>(line), std::wcslen(line));
    const auto parts = brx::platform::split_command_line(text);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      wargs.emplace_back(parts[i].begin(), parts[i].end());
      if (i > 0) args.push_back(brx::platform::utf8_from_utf16(parts[i]));
    }
  }
  if (wargs.size() >= 4 && wargs[1] == L"--member") return member(wargs);
  std::ifstream steps(std::filesystem::path(beside(L".steps")), std::ios::binary);
  std::string line;
  while (std::getline(steps, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (const int failed = step(verb, rest, args); failed != 0) return failed;
  }
  return 0;
}
