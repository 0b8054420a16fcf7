/*
 * Points descriptor 0 at the file with dup2 and keeps a duplicate of the original, which the
 * destructor restores and closes.
 */
#include "support/stdin_from.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace brx::test {

StandardInputFrom::StandardInputFrom(const std::filesystem::path& file) {
  saved_ = ::dup(0);
  const int fd = ::open(file.c_str(), O_RDONLY);
  ::dup2(fd, 0);
  ::close(fd);
}

StandardInputFrom::~StandardInputFrom() {
  ::dup2(saved_, 0);
  ::close(saved_);
}

}  // namespace brx::test
