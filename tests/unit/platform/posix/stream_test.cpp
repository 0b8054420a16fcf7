// What became of a result written to standard output: a reader that went away is told
// apart from a stream that refuses the bytes (a full disk).
#include "platform/stream.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace brx::platform {
namespace {

// Standard output on another descriptor for as long as this lives.
class RedirectedStdout {
 public:
  explicit RedirectedStdout(int fd) {
    std::fflush(stdout);
    saved_ = ::dup(1);
    ::dup2(fd, 1);
  }
  ~RedirectedStdout() {
    std::fflush(stdout);
    std::clearerr(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }
  RedirectedStdout(const RedirectedStdout&) = delete;
  RedirectedStdout& operator=(const RedirectedStdout&) = delete;

 private:
  int saved_ = -1;
};

TEST(StreamTest, APipeWhoseReaderHasGoneIsNoFailure) {
  prepare_standard_streams();
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  WriteOutcome outcome;
  {
    RedirectedStdout redirected(ends[1]);
    outcome = write_whole(stdout, std::string(1 << 17, 'x'));
  }
  ::close(ends[1]);
  EXPECT_EQ(outcome.kind, WriteOutcome::Kind::ReaderGone);
  EXPECT_FALSE(outcome.failed());
}

TEST(StreamTest, AFullDiskIsAFailureInTheSystemsWords) {
  const int full = ::open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  WriteOutcome outcome;
  {
    RedirectedStdout redirected(full);
    // Short enough to stay in the stream's buffer: the loss shows at the flush.
    outcome = write_whole(stdout, "{\"fcRunId\":\"r-1\"}\n");
  }
  ::close(full);
  EXPECT_TRUE(outcome.failed());
  EXPECT_EQ(write_failure_text(outcome), "No space left on device");
}

}  // namespace
}  // namespace brx::platform
