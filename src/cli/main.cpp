#include "cli/driver.hpp"
#include "error/panic.hpp"
#include "platform/command_line.hpp"
#include "platform/crash.hpp"
#include "platform/process.hpp"
#include "platform/stream.hpp"

#include <cstdlib>

int main(int argc, char** argv) {
  // First: a standard descriptor the program was started without must be taken before
  // any file opened could take its number.
  brx::platform::prepare_standard_streams();
  brx::platform::disable_crash_dumps();
  brx::install_panic_hook();
  brx::platform::default_sigchld();
  std::exit(brx::cli::run_cli(brx::platform::program_arguments(argc, argv)));
}
