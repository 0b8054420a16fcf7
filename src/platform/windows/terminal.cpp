#include "platform/terminal.hpp"

#include "platform/windows/console_cleanup.hpp"

#include <windows.h>

namespace brx::platform {
namespace {

// A console answers GetConsoleMode; a pipe, a file and the NUL device do not (the C
// runtime's _isatty takes NUL for a terminal).
bool is_console(DWORD which, DWORD& mode) { return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0; }

// The mode the console had when it was lent; one child runs at a time.
bool g_lent = false;
DWORD g_lent_mode = 0;

}  // namespace

bool stdin_is_terminal() {
  DWORD mode = 0;
  return is_console(STD_INPUT_HANDLE, mode);
}

bool stderr_is_terminal() {
  DWORD mode = 0;
  return is_console(STD_ERROR_HANDLE, mode);
}

EchoOff::EchoOff() {
  DWORD mode = 0;
  if (!is_console(STD_INPUT_HANDLE, mode)) return;
  saved_ = mode;
  // Armed before echo goes, so no moment is left in which an interrupt would leave it off.
  arm_console_restore(ConsoleMode::echo, mode);
  restore_ = ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
  if (!restore_) disarm_console_restore(ConsoleMode::echo);
}

EchoOff::~EchoOff() {
  if (!restore_) return;
  ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), static_cast<DWORD>(saved_));
  disarm_console_restore(ConsoleMode::echo);
}

// There is no foreground to lend: the child shares our console, and what it may change
// there is the input mode (echo off for a password, say), which comes back.
LentForeground::LentForeground() noexcept {
  if (!is_console(STD_INPUT_HANDLE, g_lent_mode)) return;
  g_lent = true;
  // Armed before the child can change it.
  arm_console_restore(ConsoleMode::lent, g_lent_mode);
}

LentForeground::~LentForeground() {
  if (!g_lent) return;
  ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), g_lent_mode);
  disarm_console_restore(ConsoleMode::lent);
  g_lent = false;
}

}  // namespace brx::platform
