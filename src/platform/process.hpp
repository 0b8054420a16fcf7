#pragma once
// Running another program and collecting what it prints. No shell is involved: the
// arguments reach the program exactly as given.
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace brx::platform {

struct ProcessResult {
  std::optional<int> exit_code;  // none when the process ended without one (a signal)
  std::string out;
  std::string err;
};

// Runs the program (a bare name is looked up on the search path, a name holding a
// slash is used as the path) with an empty standard input, captures its standard
// output and standard error whole and waits for it. Fails with the system's
// description when the program cannot be started.
std::expected<ProcessResult, std::string> run_program(const std::string& program,
                                                      const std::vector<std::string>& args);

// The canonical path of the running program (absolute, links resolved).
std::expected<std::string, std::string> current_executable_path();

}  // namespace brx::platform
