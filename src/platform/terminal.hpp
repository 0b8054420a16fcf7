#pragma once
// Standard input and the terminal.
#include <expected>
#include <string>

namespace brx::platform {

bool stdin_is_terminal();
bool stderr_is_terminal();

// All of standard input up to its end, or the system's description of the failure.
std::expected<std::string, std::string> read_all_stdin();

// While it lives, a terminal on standard input does not echo what is typed (a
// token must not stay on the screen); piped input is not touched.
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
