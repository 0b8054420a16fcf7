#pragma once
// What must not outlive a process that an interrupt ends: a temporary file that may
// hold tokens, a terminal left without echo, a child still running. On POSIX an
// interrupt is any signal whose default action ends the process and that can be
// caught (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM…); on Windows Ctrl-C, Ctrl-Break
// and the closing of the console. What the handler needs is prepared while the program
// runs, so that it does only what such a handler may; the process then ends as it
// would have without us. An interrupt the process was started to ignore stays ignored.
#include <filesystem>

namespace brx::platform {

// While it lives, the path is removed should an interrupt end the process.
class RemoveOnInterrupt {
 public:
  explicit RemoveOnInterrupt(const std::filesystem::path& path) noexcept;
  ~RemoveOnInterrupt();
  RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
  RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

 private:
  int slot_ = -1;
};

// Does now what is registered: the crash handlers call it too, since a crash must not
// leave those things behind either. Async-signal-safe.
void run_interrupt_cleanup() noexcept;

}  // namespace brx::platform
