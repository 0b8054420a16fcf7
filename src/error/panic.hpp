#pragma once
// The panic hook: a panic anywhere, an exception nobody caught, or a fatal signal
// leaves exactly one error line {"error":{"kind":"internal","action":"internal",
// "message":"panic at <file>:<line>"}} ("panic at unknown" without a location) on
// standard error and ends the process at once with exit code 6. The fault's own
// text is never shown. Whatever platform::run_interrupt_cleanup would undo on an
// interrupt (a terminal without echo, a temporary file) is undone first.

namespace brx {

// Installs the terminate handler and the system's crash handler (platform/crash.hpp).
// Call once at start-up, before anything else runs; later calls do nothing.
void install_panic_hook();

// Reports a panic at a source location and ends the process with code 6; no
// unwinding, no destructors, no further code of the command.
[[noreturn]] void panic_at(const char* file, int line);

}  // namespace brx

#define BRX_PANIC() ::brx::panic_at(__FILE__, __LINE__)
