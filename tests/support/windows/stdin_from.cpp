#include "support/stdin_from.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace brx::test {

// The program reads standard input through the process's standard handle; the C runtime's
// descriptor 0 and its stream are kept in step with it.
StandardInputFrom::StandardInputFrom(const std::filesystem::path& file) {
  saved_ = ::_dup(0);
  saved_handle_ = reinterpret_cast<std::intptr_t>(::GetStdHandle(STD_INPUT_HANDLE));
  const int fd = ::_wopen(file.c_str(), _O_RDONLY | _O_BINARY);
  ::_dup2(fd, 0);
  ::_close(fd);
  ::SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(0)));
  std::clearerr(stdin);
}

StandardInputFrom::~StandardInputFrom() {
  if (saved_ >= 0) {
    ::_dup2(saved_, 0);
    ::_close(saved_);
  } else {
    ::_close(0);  // there was none
  }
  ::SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(saved_handle_));
  std::clearerr(stdin);
}

}  // namespace brx::test
