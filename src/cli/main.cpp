#include "cli/driver.hpp"
#include "error/panic.hpp"
#include "platform/interrupt.hpp"
#include "platform/process.hpp"

#include <cstdlib>

int main(int argc, char** argv) {
  brx::platform::disable_core_dumps();
  brx::install_panic_hook();
  brx::ignore_sigpipe();
  brx::platform::default_sigchld();
  std::exit(brx::cli::run_cli(argc, argv));
}
