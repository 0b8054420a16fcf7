#pragma once
// Standard input, output and error as the program uses them: whole documents written
// under the stream's lock, exactly the bytes given into a pipe or a file, and, at a
// Windows console, the text shown as text whatever the console's code page.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace brx::platform {

// Made ready once at start-up, first of all, before anything opens a file: a standard
// stream the program was started without is given the null device (standard input
// then reads as empty, standard error takes the error line to nowhere), and every
// write to a standard output so missing fails as one to a closed descriptor (EBADF):
// the result reached nobody. A write to a closed pipe, or on POSIX to a file past its
// size limit, fails instead of ending the process (SIGPIPE, SIGXFSZ). On Windows the
// three streams carry bytes unchanged (no CR added or taken, no Ctrl-Z taken for the
// end of a pipe).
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

// What became of bytes handed to a stream. A reader that went away is told apart from
// every other failure: output that nobody reads any more is no fault of the command's,
// while a full disk or a handle that refuses writes loses a result somebody waits for.
struct WriteOutcome {
  enum class Kind : std::uint8_t { Written, ReaderGone, Failed };
  Kind kind = Kind::Written;
  int error = 0;  // the C library's error number of a failure

  bool failed() const { return kind == Kind::Failed; }
  // The first outcome that is not Written stays: later writes only repeat its cause.
  void add(WriteOutcome later) {
    if (kind == Kind::Written) *this = later;
  }
};

// For the system's forms of this file. Standard output was missing when the program
// started and the null device stands in for it: every result written there is one
// nobody receives, and fails as a write to a descriptor that is not open would.
void note_output_missing() noexcept;
bool output_missing(std::FILE* stream) noexcept;
inline constexpr WriteOutcome kOutputMissing{WriteOutcome::Kind::Failed, EBADF};

// The system's words for a failed write ("No space left on device").
std::string write_failure_text(const WriteOutcome& outcome);

// For the holder of the stream's lock. Every byte goes, or the write fails: a
// descriptor in non-blocking mode is waited on until it takes more.
[[nodiscard]] WriteOutcome write_locked(std::FILE* stream, std::string_view bytes) noexcept;
[[nodiscard]] WriteOutcome flush_locked(std::FILE* stream) noexcept;
// A whole text under the stream's lock, then flushed: help, a book's text.
[[nodiscard]] WriteOutcome write_whole(std::FILE* stream, std::string_view text) noexcept;

// Straight to standard error, past every buffer and lock: for the crash path, which
// may neither allocate nor wait. Async-signal-safe.
void write_stderr_now(const char* data, std::size_t size) noexcept;

// One line of standard input without its "\n", of which the first `keep` bytes are
// kept; none when the input ended before any character. A line typed at a Windows
// console arrives as UTF-8 too.
std::optional<std::string> read_stdin_line(std::size_t keep);

}  // namespace brx::platform
