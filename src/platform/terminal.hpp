#pragma once
// Standard input and the terminal.

namespace brx::platform {

bool stdin_is_terminal();
bool stderr_is_terminal();

// While it lives, a terminal on standard input does not echo what is typed (a
// token must not stay on the screen); piped input is not touched. Should a signal
// end the process meanwhile, echo is put back first (platform/interrupt.hpp).
class EchoOff {
 public:
  EchoOff();
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool restore_ = false;
  unsigned long saved_lflag_ = 0;
};

}  // namespace brx::platform
