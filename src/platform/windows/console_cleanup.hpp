#pragma once
// What the Windows forms register with the console-control handler (platform/interrupt.hpp):
// a console input mode to put back, and a job object whose processes are to end. Windows
// runs the handler on a thread of its own while the program goes on, so each is prepared
// here beforehand and read there through lock-free atomics; the handler never waits for
// the program's threads.
#include <windows.h>

#include <chrono>

namespace brx::platform {

// The console input modes to put back should an interrupt end the process, until
// disarmed: the one EchoOff found, and the one the console had when it was lent to a
// child (LentForeground). Both belong to the console on standard input; the lent one
// goes back first, then the one from before echo went.
enum class ConsoleMode { echo, lent };
void arm_console_restore(ConsoleMode which, DWORD mode) noexcept;
void disarm_console_restore(ConsoleMode which) noexcept;

// The job whose processes end should an interrupt end the process, before any console
// mode goes back, until disarmed: a child that must not run on after we are gone. Its
// group (the process group its first process leads, started with CREATE_NEW_PROCESS_GROUP,
// which Ctrl-C does not reach; 0 for none) is asked to end with Ctrl-Break, every process
// of the job has the grace to clean up, and TerminateJobObject ends what still runs then;
// the job's end ends the grace sooner. One job at a time; the handle stays the caller's
// and must stay open while armed, and so must the first process's, so that its number
// names no other group meanwhile.
void arm_job_end(HANDLE job, DWORD group = 0, std::chrono::milliseconds grace = {}) noexcept;
// Once it returns, no cleanup uses the job any more. One under way is waited for, and
// since it ends the process, it never returns then: nothing of the run goes on.
void disarm_job_end() noexcept;

// Once a cleanup has begun, the process is ending on the thread that runs it, which for
// an interrupt is one of its own: any other thread that comes here goes no further, so
// that nothing of the run comes after the cleanup (its outcome printed, say, once the
// cleanup took away the file it was saving). The thread of the cleanup goes on.
void stop_if_ending() noexcept;

// Asks the armed job's group to end now with Ctrl-Break, as an interrupt would, unless
// it was asked before (by an interrupt, or by the caller), and gives the end of its one
// grace, whoever started it. Whoever asks terminates the job when the grace is over.
std::chrono::steady_clock::time_point ask_job_to_end() noexcept;

}  // namespace brx::platform
