// The standard streams on Windows: bytes unchanged through pipes, text at a console.
#include "unit/platform/windows/pseudo_console.hpp"

#include "platform/stream.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

using brx::platform::flush_locked;
using brx::platform::prepare_standard_streams;
using brx::platform::read_stdin_line;
using brx::platform::StreamLock;
using brx::platform::write_failure_text;
using brx::platform::write_locked;
using brx::platform::write_stderr_now;
using brx::platform::write_whole;
using brx::platform::WriteOutcome;

DWORD std_handle_id(int fd) { return fd == 0 ? STD_INPUT_HANDLE : fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE; }
std::FILE* stream_of(int fd) { return fd == 0 ? stdin : fd == 1 ? stdout : stderr; }

// A standard stream redirected to a pipe in the text mode a program starts with, for as
// long as this lives: as when the program's output goes into a pipe, or its input comes
// from one.
class PipedStandardStream {
 public:
  explicit PipedStandardStream(int fd) : fd_(fd) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ::CreatePipe(&read_end, &write_end, nullptr, 1 << 20);
    ours_ = fd == 0 ? write_end : read_end;
    const HANDLE theirs = fd == 0 ? read_end : write_end;
    std::fflush(stream_of(fd));
    saved_fd_ = ::_dup(fd);
    saved_handle_ = ::GetStdHandle(std_handle_id(fd));
    const int pipe_fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(theirs), _O_TEXT);
    ::_dup2(pipe_fd, fd);
    ::_close(pipe_fd);
    ::SetStdHandle(std_handle_id(fd), reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
    if (fd == 0) {
      std::fflush(stdin);  // what was read ahead from before is dropped
      std::clearerr(stdin);
    }
  }

  ~PipedStandardStream() {
    restore();
    if (ours_ != nullptr) ::CloseHandle(ours_);
  }

  PipedStandardStream(const PipedStandardStream&) = delete;
  PipedStandardStream& operator=(const PipedStandardStream&) = delete;

  // For input: what the program will read, and then the end.
  void feed(const std::string& bytes) {
    DWORD n = 0;
    ::WriteFile(ours_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    ::CloseHandle(ours_);
    ours_ = nullptr;
  }

  // For output: the pipe's reader goes away.
  void close_reader() {
    ::CloseHandle(ours_);
    ours_ = nullptr;
  }

  // For output: the stream goes back to what it was, and what went into the pipe comes out.
  std::string drain() {
    restore();
    std::string bytes;
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(ours_, buf, sizeof buf, &n, nullptr) && n > 0) bytes.append(buf, n);
    return bytes;
  }

 private:
  void restore() {
    if (saved_fd_ < 0) return;
    std::fflush(stream_of(fd_));
    ::_dup2(saved_fd_, fd_);
    ::_close(saved_fd_);
    saved_fd_ = -1;
    ::SetStdHandle(std_handle_id(fd_), saved_handle_);
    std::clearerr(stream_of(fd_));
  }

  int fd_;
  int saved_fd_ = -1;
  HANDLE saved_handle_ = nullptr;
  HANDLE ours_ = nullptr;
};

// "\n" stays "\n", "\r\n" stays "\r\n", Ctrl-Z is a byte like any other, and a piece may
// end inside a character.
TEST(WindowsStreamTest, APipeGetsExactlyTheBytesGiven) {
  const std::string pieces[] = {"{\"text\":\"\xe4\xb8", "\xad\xe6\x96\x87\",\"lines\":\"a\r\nb\n\",", "\"eof\":\"\x1a\"}",
                                "\n"};
  std::string document;
  for (const auto& piece : pieces) document += piece;
  for (int fd : {1, 2}) {
    SCOPED_TRACE(fd);
    PipedStandardStream piped(fd);
    prepare_standard_streams();
    {
      StreamLock lock(stream_of(fd));
      for (const auto& piece : pieces) EXPECT_FALSE(write_locked(stream_of(fd), piece).failed());
      EXPECT_FALSE(flush_locked(stream_of(fd)).failed());
    }
    EXPECT_EQ(piped.drain(), document);
  }
}

// There is no SIGPIPE: the write fails, and nothing else happens (no C runtime dialog, no end);
// the failure is told as a reader that went away.
TEST(WindowsStreamTest, APipeWhoseReaderHasGoneEndsTheOutputQuietly) {
  PipedStandardStream out(1);
  PipedStandardStream err(2);
  out.close_reader();
  err.close_reader();
  prepare_standard_streams();
  EXPECT_EQ(write_whole(stdout, std::string(1 << 20, 'x')).kind, WriteOutcome::Kind::ReaderGone);
  write_stderr_now("x", 1);
}

// A handle that refuses writes (here a file opened for reading only) loses the output: a
// failure of its own, with the system's words, not a reader that went away.
TEST(WindowsStreamTest, AHandleThatRefusesWritesIsAFailure) {
  wchar_t folder[MAX_PATH];
  ASSERT_NE(::GetTempPathW(MAX_PATH, folder), 0u);
  const std::wstring path = std::wstring(folder) + L"brx-stream-read-only-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE made = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  ::CloseHandle(made);
  const HANDLE reading = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(reading, INVALID_HANDLE_VALUE);

  std::fflush(stdout);
  const int saved = ::_dup(1);
  const HANDLE saved_handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(reading), _O_BINARY);
  ASSERT_GE(fd, 0);
  ::_dup2(fd, 1);
  ::_close(fd);
  ::SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(::_get_osfhandle(1)));

  const WriteOutcome outcome = write_whole(stdout, "{\"fcRunId\":\"r-1\"}\n");

  std::clearerr(stdout);
  ::_dup2(saved, 1);
  ::_close(saved);
  ::SetStdHandle(STD_OUTPUT_HANDLE, saved_handle);
  EXPECT_EQ(outcome.kind, WriteOutcome::Kind::Failed);
  EXPECT_FALSE(write_failure_text(outcome).empty());
}

TEST(WindowsStreamTest, TheCrashPathWritesItsBytesIntoAPipe) {
  const std::string line = "{\"error\":\"\xe4\xb8\xad\"}\n";
  PipedStandardStream piped(2);
  write_stderr_now(line.data(), line.size());
  EXPECT_EQ(piped.drain(), line);
}

TEST(WindowsStreamTest, ALineFromAPipe) {
  struct Row {
    std::string input;
    std::size_t keep;
    std::optional<std::string> line;
  };
  const Row rows[] = {
      {"yes\r\nno\r\n", 16, "yes"},
      {"yes\nno\n", 16, "yes"},
      {"\xe4\xb8\xad\xe6\x96\x87\r\n", 16, "\xe4\xb8\xad\xe6\x96\x87"},
      {"a\x1a" "b\n", 16, "a\x1a" "b"},  // Ctrl-Z ends nothing in a pipe
      {"abcdef\r\n", 3, "abc"},
      {"abc\r\n", 3, "abc"},
      {"ab\rc\n", 16, "ab\rc"},
      {"\r\n", 16, ""},
      {"no end", 16, "no end"},
      {"", 16, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    PipedStandardStream piped(0);
    prepare_standard_streams();
    piped.feed(row.input);
    EXPECT_EQ(read_stdin_line(row.keep), row.line);
  }
}

// At a console: pieces that end inside characters join up, a character never finished
// shows as U+FFFD at the flush, and the console's code page stays the user's.
const bool g_console_child = brx_test::serve_console_scenarios({
    {"stream-text",
     [] {
       const UINT code_page = ::GetConsoleOutputCP();
       prepare_standard_streams();
       {
         StreamLock lock(stdout);
         for (const char* piece : {"\xe4\xb8", "\xad\xe6\x96", "\x87 shown|", "\xe6\x96"}) {
           (void)write_locked(stdout, piece);
         }
         (void)flush_locked(stdout);
         (void)write_locked(stdout, "|end\n");
         (void)flush_locked(stdout);
       }
       const char now[] = "\xe5\xb4\xa9\xe6\xba\x83 now\n";
       write_stderr_now(now, sizeof now - 1);
       brx_test::write_result(::GetConsoleOutputCP() == code_page ? "code page kept" : "code page changed");
       return 0;
     }},
    {"stream-lines",
     [] {
       prepare_standard_streams();
       for (std::size_t keep : {16, 3, 16}) {
         const auto line = read_stdin_line(keep);
         brx_test::write_result(line ? "[" + *line + "]" : "none");
       }
       return 0;
     }},
});

TEST(WindowsStreamConsoleTest, TextShowsAsText) {
  const auto run = brx_test::run_in_console("stream-text");
  EXPECT_EQ(run.exit_code, 0u);
  const std::string shown = brx_test::shown_text(run.screen);
  EXPECT_NE(shown.find("\xe4\xb8\xad\xe6\x96\x87 shown|\xef\xbf\xbd|end"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\xe5\xb4\xa9\xe6\xba\x83 now"), std::string::npos) << shown;
  EXPECT_EQ(run.result, "code page kept");
}

// Enter ends a line ("\r\n" from the console), only the first bytes asked for are kept and
// the rest of that line is gone, and Ctrl-Z at the start of a line is the end of input.
TEST(WindowsStreamConsoleTest, LinesTypedAtTheConsole) {
  const auto run = brx_test::run_in_console("stream-lines", "yes\rabcdefgh\r\x1a\r");
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_EQ(run.result, "[yes][abc]none");
}

}  // namespace
