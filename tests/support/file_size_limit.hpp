#pragma once
// Writes that fail for everyone, root included: while it lives, no regular file of
// this process may grow past the given size, and a write that would fails with
// EFBIG instead of raising SIGXFSZ. The limit and the signal's disposition are put
// back when it ends. A process-wide setting: a test that holds it runs alone in
// its own process.
#include <sys/resource.h>
#include <signal.h>

#include <cstddef>

namespace brx::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_limit_{};
  struct sigaction saved_action_{};
};

}  // namespace brx::test
