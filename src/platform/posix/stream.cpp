#include "platform/stream.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>

namespace brx::platform {
namespace {

void ignore(int sig) {
  struct sigaction sa{};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  (void)::sigaction(sig, &sa, nullptr);
}

// Whether the descriptor is open. Any file opened later would otherwise take the lowest
// free one, and what is printed there would land in it (a lock file, the credentials
// being saved, a socket to the platform).
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Puts /dev/null on a descriptor that is not open; the ones below it are open by then,
// so the system hands out this very one, unless one of them could not be given it.
// Without /dev/null the descriptor stays closed.
void fill_with_null(int fd, int flags) {
  const int got = ::open("/dev/null", flags);
  if (got < 0 || got == fd) return;
  (void)::dup2(got, fd);
  ::close(got);
}

// SIGPIPE is ignored, so a reader that went away shows as EPIPE.
WriteOutcome failure(int error) {
  return {error == EPIPE ? WriteOutcome::Kind::ReaderGone : WriteOutcome::Kind::Failed, error};
}

// Every byte, or the error that stopped them; 0 when all went out. A descriptor in
// non-blocking mode (a parent may share such a pipe with us) is waited on until it takes
// more: its mode belongs to whoever else holds the pipe, and stays as it is. The bytes
// taken are known exactly, which stdio's buffer would not tell after a failed flush.
// Async-signal-safe.
int write_all(int fd, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t k = ::write(fd, data, size);
    if (k >= 0) {
      data += k;
      size -= static_cast<std::size_t>(k);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    // A reader that went away wakes the wait too; the next write then tells so.
    pollfd ready{fd, POLLOUT, 0};
    while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
  }
  return 0;
}

}  // namespace

void prepare_standard_streams() noexcept {
  constexpr int kFlags[] = {O_RDONLY, O_WRONLY, O_WRONLY};
  for (int fd = 0; fd < 3; ++fd) {
    if (is_open(fd)) continue;
    fill_with_null(fd, kFlags[fd]);
    if (fd == STDOUT_FILENO) note_output_missing();
  }
  // A write to a pipe whose reader went away, or to a file past its size limit
  // (RLIMIT_FSIZE), fails instead of ending the process; the printers tell what it means.
  ignore(SIGPIPE);
  ignore(SIGXFSZ);
}

StreamLock::StreamLock(std::FILE* stream) noexcept : stream_(stream) { ::flockfile(stream_); }
StreamLock::~StreamLock() { ::funlockfile(stream_); }

WriteOutcome write_locked(std::FILE* stream, std::string_view bytes) noexcept {
  if (output_missing(stream)) return kOutputMissing;
  // Past stdio's buffer; whatever was put there another way goes first.
  if (::__fpending(stream) > 0 && ::fflush_unlocked(stream) != 0) return failure(errno);
  if (const int error = write_all(::fileno_unlocked(stream), bytes.data(), bytes.size()); error != 0) {
    return failure(error);
  }
  return {};
}

WriteOutcome flush_locked(std::FILE* stream) noexcept {
  if (output_missing(stream)) return kOutputMissing;
  if (::fflush_unlocked(stream) == 0) return {};
  return failure(errno);
}

void write_stderr_now(const char* data, std::size_t size) noexcept { (void)write_all(STDERR_FILENO, data, size); }

std::optional<std::string> read_stdin_line(std::size_t keep) {
  // Through stdio: the iostreams would be set up at every start for this one line.
  std::string line;
  int c = std::getchar();
  if (c == EOF) return std::nullopt;
  for (; c != EOF && c != '\n'; c = std::getchar()) {
    if (line.size() < keep) line.push_back(static_cast<char>(c));
  }
  return line;
}

}  // namespace brx::platform
