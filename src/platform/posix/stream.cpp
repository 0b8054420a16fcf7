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

void write_locked(std::FILE* stream, std::string_view bytes) noexcept {
  (void)::fwrite_unlocked(bytes.data(), 1, bytes.size(), stream);
}

void flush_locked(std::FILE* stream) noexcept { (void)::fflush_unlocked(stream); }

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
