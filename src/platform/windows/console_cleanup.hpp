#pragma once
// What the Windows forms register with the console-control handler (platform/interrupt.hpp):
// a console input mode to put back, and a job object whose processes are to end. Windows
// runs the handler on a thread of its own while the program goes on, so each is prepared
// here beforehand and read there through lock-free atomics.
#include <windows.h>

namespace brx::platform {

// The console input modes to put back should an interrupt end the process, until
// disarmed: the one EchoOff found, and the one the console had when it was lent to a
// child (LentForeground). Both belong to the console on standard input; the lent one
// goes back first, then the one from before echo went.
enum class ConsoleMode { echo, lent };
void arm_console_restore(ConsoleMode which, DWORD mode) noexcept;
void disarm_console_restore(ConsoleMode which) noexcept;

// The job whose processes are ended (TerminateJobObject) should an interrupt end the
// process, before any console mode goes back, until disarmed: for a child that must not
// run on after we are gone. One job at a time; the handle stays the caller's and must
// stay open while armed.
void arm_job_end(HANDLE job) noexcept;
void disarm_job_end() noexcept;

}  // namespace brx::platform
