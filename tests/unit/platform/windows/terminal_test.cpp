// The console on standard input: told apart from pipes, files and NUL; its echo turned off
// and its input mode given back, also when an interrupt ends the process first.
#include "unit/platform/windows/pseudo_console.hpp"

#include "platform/interrupt.hpp"
#include "platform/stream.hpp"
#include "platform/terminal.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using brx::platform::EchoOff;
using brx::platform::LentForeground;
using brx::platform::stderr_is_terminal;
using brx::platform::stdin_is_terminal;

// Standard input and error as the handle given, for as long as this lives.
class StandardHandles {
 public:
  explicit StandardHandles(HANDLE h) : in_(::GetStdHandle(STD_INPUT_HANDLE)), err_(::GetStdHandle(STD_ERROR_HANDLE)) {
    ::SetStdHandle(STD_INPUT_HANDLE, h);
    ::SetStdHandle(STD_ERROR_HANDLE, h);
  }
  ~StandardHandles() {
    ::SetStdHandle(STD_INPUT_HANDLE, in_);
    ::SetStdHandle(STD_ERROR_HANDLE, err_);
  }
  StandardHandles(const StandardHandles&) = delete;
  StandardHandles& operator=(const StandardHandles&) = delete;

 private:
  HANDLE in_;
  HANDLE err_;
};

// The console's input mode, when this process has a console (run by hand from one);
// a form that reached for the console instead of standard input would change it.
std::string console_input_mode() {
  const HANDLE in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return "no console";
  DWORD mode = 0;
  const bool known = ::GetConsoleMode(in, &mode) != 0;
  ::CloseHandle(in);
  return known ? std::to_string(mode) : "no mode";
}

TEST(WindowsTerminalTest, PipesFilesAndNulAreNoTerminal) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  wchar_t file_name[MAX_PATH];
  wchar_t dir[MAX_PATH];
  ::GetTempPathW(MAX_PATH, dir);
  ::GetTempFileNameW(dir, L"brx", 0, file_name);
  const HANDLE file = ::CreateFileW(file_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::string console_before = console_input_mode();
  for (HANDLE h : {read_end, nul, file}) {
    StandardHandles standard(h);
    EXPECT_FALSE(stdin_is_terminal());
    EXPECT_FALSE(stderr_is_terminal());
    { EchoOff quiet; }
    EXPECT_EQ(console_input_mode(), console_before);
  }
  for (HANDLE h : {read_end, write_end, nul, file}) ::CloseHandle(h);
}

// Echo off while EchoOff lives, at the console on standard input, and the mode as it was
// afterwards, whether EchoOff ended or an interrupt's cleanup came first; the same for a
// console lent to a child that turned echo off itself.
const bool g_console_child = brx_test::serve_console_scenarios({
    {"echo-off",
     [] {
       const std::string before = brx_test::input_mode_text();
       DWORD mode = 0;
       ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode);
       brx_test::write_result(stdin_is_terminal() && stderr_is_terminal() ? "terminal" : "no terminal");
       {
         EchoOff quiet;
         DWORD now = 0;
         ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &now);
         brx_test::write_result(now == (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) ? " echo off" : " echo on");
         const auto line = brx::platform::read_stdin_line(64);
         brx_test::write_result(" [" + line.value_or("none") + "]");
       }
       brx_test::write_result(brx_test::input_mode_text() == before ? " back" : " not back");
       {
         EchoOff quiet;
         brx::platform::run_interrupt_cleanup();
         brx_test::write_result(brx_test::input_mode_text() == before ? " back" : " not back");
       }
       return 0;
     }},
    {"lent",
     [] {
       const std::string before = brx_test::input_mode_text();
       DWORD mode = 0;
       ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode);
       const auto child_turns_echo_off = [&] {
         ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
       };
       {
         LentForeground lent;
         brx_test::write_result(lent.terminal() == -1 ? "no foreground" : "a foreground");
         child_turns_echo_off();
       }
       brx_test::write_result(brx_test::input_mode_text() == before ? " back" : " not back");
       {
         LentForeground lent;
         child_turns_echo_off();
         brx::platform::run_interrupt_cleanup();
         brx_test::write_result(brx_test::input_mode_text() == before ? " back" : " not back");
       }
       return 0;
     }},
});

TEST(WindowsTerminalConsoleTest, EchoIsOffWhileEchoOffLives) {
  const auto run = brx_test::run_in_console("echo-off", "s3cret\r");
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_EQ(run.result, "terminal echo off [s3cret] back back");
  EXPECT_EQ(run.screen.find("s3cret"), std::string::npos) << run.screen;
}

TEST(WindowsTerminalConsoleTest, ALentConsoleComesBackWithItsMode) {
  const auto run = brx_test::run_in_console("lent");
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_EQ(run.result, "no foreground back back");
}

}  // namespace
