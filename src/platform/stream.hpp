#pragma once
// Standard input, output and error as the program uses them: whole documents written
// under the stream's lock, exactly the bytes given into a pipe or a file, and, at a
// Windows console, the text shown as text whatever the console's code page.
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace brx::platform {

// Made ready once at start-up, before anything is read or written: a write to a closed
// pipe fails, and is ignored, instead of ending the process (SIGPIPE on POSIX); on
// Windows the three streams carry bytes unchanged (no CR added or taken, no Ctrl-Z
// taken for the end of a pipe).
void prepare_standard_streams() noexcept;

// Holds a stream's lock for its lifetime: what is written meanwhile comes out whole,
// never interleaved with another writer's output.
class StreamLock {
 public:
  explicit StreamLock(std::FILE* stream) noexcept;
  ~StreamLock();
  StreamLock(const StreamLock&) = delete;
  StreamLock& operator=(const StreamLock&) = delete;

 private:
  std::FILE* stream_;
};

// For the holder of the stream's lock; a failed write is ignored by design.
void write_locked(std::FILE* stream, std::string_view bytes) noexcept;
void flush_locked(std::FILE* stream) noexcept;

// Straight to standard error, past every buffer and lock: for the crash path, which
// may neither allocate nor wait. Async-signal-safe.
void write_stderr_now(const char* data, std::size_t size) noexcept;

// One line of standard input without its "\n", of which the first `keep` bytes are
// kept; none when the input ended before any character. A line typed at a Windows
// console arrives as UTF-8 too.
std::optional<std::string> read_stdin_line(std::size_t keep);

}  // namespace brx::platform
