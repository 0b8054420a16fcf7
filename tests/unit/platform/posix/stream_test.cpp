// What became of a result written to standard output: a reader that went away is told
// apart from a stream that refuses the bytes (a full disk), and a pipe in non-blocking
// mode is waited on.
#include "platform/stream.hpp"

#include "support/process_group.hpp"
#include "support/wait.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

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
    outcome = write_whole(stdout, "{\"fcRunId\":\"r-1\"}\n");
  }
  ::close(full);
  EXPECT_TRUE(outcome.failed());
  EXPECT_EQ(write_failure_text(outcome), "No space left on device");
}

// A pipe in non-blocking mode, shared with a parent, keeps its mode; the writer waits
// until the reader, slow to start, takes more, and every byte arrives.
TEST(StreamTest, ANonBlockingPipeIsWaitedOnUntilItTakesMore) {
  prepare_standard_streams();
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
  const std::string document((1 << 20) + 1, 'x');
  std::string received;
  const std::string writer = "/proc/self/task/" + std::to_string(::gettid());
  std::thread reader([&] {
    // Only once the writer has filled the pipe and waits.
    EXPECT_TRUE(test::eventually([&] {
      int queued = 0;
      return ::ioctl(ends[0], FIONREAD, &queued) == 0 && queued > 0 && test::asleep(writer);
    }));
    char buf[4096];
    for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
  });
  WriteOutcome outcome;
  {
    RedirectedStdout redirected(ends[1]);
    outcome = write_whole(stdout, document);
  }
  EXPECT_NE(::fcntl(ends[1], F_GETFL) & O_NONBLOCK, 0);
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(outcome.kind, WriteOutcome::Kind::Written) << write_failure_text(outcome);
  EXPECT_EQ(received.size(), document.size());
  EXPECT_TRUE(received == document);
}

}  // namespace
}  // namespace brx::platform
