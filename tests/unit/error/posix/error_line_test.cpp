// The error line on a stderr that is a pipe whose reader has gone: no SIGPIPE ends the
// process, and the exit code stays.
#include "error/error_line.hpp"
#include "platform/stream.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using brx::CliError;
namespace err = brx::err;

TEST(ErrorLineDeathTest, BrokenPipeOnStderrKeepsExitCode) {
  EXPECT_EXIT(
      {
        int fds[2];
        if (::pipe(fds) != 0) std::_Exit(99);
        ::close(fds[0]);
        ::dup2(fds[1], STDERR_FILENO);
        brx::platform::prepare_standard_streams();
        const CliError e = err::Network{"timeout"};
        brx::print_error(e);
        std::_Exit(brx::exit_code(brx::error_report(e)));
      },
      testing::ExitedWithCode(5), "");
}

}  // namespace
