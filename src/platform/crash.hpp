#pragma once
// The system's part of the panic hook: catching the faults that would end the process,
// and keeping the system's own report of them (a core file, an error dialog, a crash
// dump) from being made; a core file or a dump would hold every token in memory.
namespace brx::platform {

// From start-up on, before anything is loaded: no core file, no dump, no dialog.
void disable_crash_dumps() noexcept;

// Calls on_crash, which must not return and may do only what a signal handler may, on
// every fault that would end the process: on POSIX SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGABRT, run on an alternate stack so that a stack overflow reaches it too; on
// Windows every exception nothing handles, a stack overflow included, and abort.
void install_crash_handler(void (*on_crash)() noexcept) noexcept;

// Ends the process at once with the code: no unwinding, no destructors, no exit handlers.
[[noreturn]] void exit_now(int code) noexcept;

}  // namespace brx::platform
