/*
 * Lowers this process's soft file-size limit while the object lives, after first setting SIGXFSZ
 * to be ignored so that an oversized write fails with EFBIG. The destructor puts back the old
 * limit, then the signal's old disposition.
 */
#include "support/file_size_limit.hpp"

#include <stdexcept>

namespace brx::test {

FileSizeLimit::FileSizeLimit(std::size_t bytes) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  // The previous disposition is kept in saved_action_ so the destructor can restore it.
  if (::sigaction(SIGXFSZ, &ignore, &saved_action_) != 0) throw std::runtime_error("sigaction SIGXFSZ");
  if (::getrlimit(RLIMIT_FSIZE, &saved_limit_) != 0) throw std::runtime_error("getrlimit RLIMIT_FSIZE");
  rlimit lowered = saved_limit_;
  lowered.rlim_cur = static_cast<rlim_t>(bytes);  // the soft limit only: the old one can be put back
  if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) throw std::runtime_error("setrlimit RLIMIT_FSIZE");
}

FileSizeLimit::~FileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
  ::sigaction(SIGXFSZ, &saved_action_, nullptr);
}

}  // namespace brx::test
