// The error line on a standard error that is a pipe whose reader has gone: the write fails
// (Windows has no SIGPIPE) and the exit code stays.
#include "error/error_line.hpp"
#include "platform/stream.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using brx::CliError;
namespace err = brx::err;

TEST(ErrorLineDeathTest, BrokenPipeOnStderrKeepsExitCode) {
  EXPECT_EXIT(
      {
        HANDLE reader = nullptr;
        HANDLE writer = nullptr;
        if (!::CreatePipe(&reader, &writer, nullptr, 0)) std::_Exit(99);
        ::CloseHandle(reader);
        // Both of the program's roads to standard error lead into the pipe.
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(writer), _O_BINARY);
        if (fd < 0 || ::_dup2(fd, 2) != 0) std::_Exit(99);
        ::_close(fd);
        ::SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(2)));
        brx::platform::prepare_standard_streams();
        const CliError e = err::Network{"timeout"};
        brx::print_error(e);
        std::_Exit(brx::exit_code(brx::error_report(e)));
      },
      testing::ExitedWithCode(5), "");
}

}  // namespace
