#include "platform/stream.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace brx::platform {

void prepare_standard_streams() noexcept {
  struct sigaction sa{};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  (void)::sigaction(SIGPIPE, &sa, nullptr);
}

StreamLock::StreamLock(std::FILE* stream) noexcept : stream_(stream) { ::flockfile(stream_); }
StreamLock::~StreamLock() { ::funlockfile(stream_); }

namespace {

// SIGPIPE is ignored, so a reader that went away shows as EPIPE.
WriteOutcome failure(int error) {
  return {error == EPIPE ? WriteOutcome::Kind::ReaderGone : WriteOutcome::Kind::Failed, error};
}

}  // namespace

WriteOutcome write_locked(std::FILE* stream, std::string_view bytes) noexcept {
  if (::fwrite_unlocked(bytes.data(), 1, bytes.size(), stream) == bytes.size()) return {};
  return failure(errno);
}

WriteOutcome flush_locked(std::FILE* stream) noexcept {
  if (::fflush_unlocked(stream) == 0) return {};
  return failure(errno);
}

void write_stderr_now(const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t k = ::write(STDERR_FILENO, data, size);
    if (k < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += k;
    size -= static_cast<std::size_t>(k);
  }
}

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
