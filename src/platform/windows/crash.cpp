#include "platform/crash.hpp"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace brx::platform {
namespace {

void (*g_on_crash)() noexcept = nullptr;

// The thread reporting a crash; 0 while none does.
std::atomic<DWORD> g_reporting{0};

// The exit status abort() gives (the C runtime's own).
constexpr unsigned kAbortExit = 3;

// Room on the thread's stack kept for the handler once the stack has overflowed: it
// writes one prepared line and ends the process; more than enough for that.
constexpr ULONG kOverflowRoom = 64 * 1024;

// One report: a second fault on another thread waits for the first report to end the
// process; a fault while reporting ends it at once, as the system would have.
[[noreturn]] void report(unsigned status) noexcept {
  const DWORD self = ::GetCurrentThreadId();
  DWORD none = 0;
  if (!g_reporting.compare_exchange_strong(none, self)) {
    if (none == self) exit_now(static_cast<int>(status));
    for (;;) ::Sleep(INFINITE);
  }
  g_on_crash();
  exit_now(static_cast<int>(status));  // not reached: on_crash does not return
}

// Every exception nothing handles, a stack overflow included: it runs on the faulting
// thread, in the room SetThreadStackGuarantee kept.
LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
  report(info != nullptr && info->ExceptionRecord != nullptr ? info->ExceptionRecord->ExceptionCode : 1);
}

// abort(), and the faults the C runtime raises as signals.
extern "C" void on_fatal_signal(int) { report(kAbortExit); }

}  // namespace

void disable_crash_dumps() noexcept {
  // No dialog for a crash (nor Windows Error Reporting, which makes the dumps), for a
  // missing drive or for a file that cannot be opened. The C runtime's abort() of this
  // build (msvcrt.dll) asks for no report of its own: it raises SIGABRT and, should that
  // return, writes its message and exits.
  const UINT quiet = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
  ::SetErrorMode(::GetErrorMode() | quiet);
}

void install_crash_handler(void (*on_crash)() noexcept) noexcept {
  g_on_crash = on_crash;
  // For this thread, the one the program runs on; a thread of a library has the system's
  // default room, and a stack overflow there may end the process without a report.
  ULONG room = kOverflowRoom;
  (void)::SetThreadStackGuarantee(&room);
  ::SetUnhandledExceptionFilter(on_unhandled_exception);
  for (int sig : {SIGABRT, SIGSEGV, SIGILL, SIGFPE}) (void)std::signal(sig, on_fatal_signal);
}

// TerminateProcess rather than _exit, which goes through ExitProcess: that runs every DLL's
// detach code under the loader lock, and a crash may have left a lock held by a thread that
// ExitProcess has already stopped, so it could hang. What has to be out is written by then
// (write_stderr_now writes past every buffer).
void exit_now(int code) noexcept {
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
  ::_exit(code);  // not reached
}

}  // namespace brx::platform
