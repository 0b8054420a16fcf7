#include "platform/stream.hpp"

#include "platform/text.hpp"
#include "platform/windows/console_cleanup.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace brx::platform {
namespace {

// A standard handle the program was started without: none at all, as a parent that had
// none to give leaves it (or INVALID_HANDLE_VALUE), or a value that names no handle.
bool missing(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return true;
  ::SetLastError(ERROR_SUCCESS);
  return ::GetFileType(h) == FILE_TYPE_UNKNOWN && ::GetLastError() != ERROR_SUCCESS;
}

// The console is given text, not bytes: WriteConsoleW shows UTF-16 as it is, whatever the
// console's code page, which stays the user's (bytes would show through code page 437 or
// whichever the console has). Pipes and files get the bytes unchanged.
HANDLE console_of(std::FILE* stream) {
  const DWORD which = stream == stdout ? STD_OUTPUT_HANDLE : stream == stderr ? STD_ERROR_HANDLE : 0;
  // Only the standard streams can be a console here; any other is a file the program opened.
  if (which == 0) return nullptr;
  const HANDLE h = ::GetStdHandle(which);
  DWORD mode = 0;
  return ::GetConsoleMode(h, &mode) ? h : nullptr;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the sequence a lead byte begins; 1 for any byte that begins none.
std::size_t sequence_length(unsigned char c) {
  if (c >= 0xF0 && c <= 0xF7) return 4;
  if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}

// How many bytes at the end begin a sequence that the next piece may finish.
std::size_t incomplete_tail(const char* data, std::size_t size) {
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto c = static_cast<unsigned char>(data[size - back]);
    if (is_continuation(c)) continue;
    return sequence_length(c) > back ? back : 0;
  }
  return 0;
}

// Whole characters to the console, converted a part at a time into the room given. Any
// byte that is not UTF-8 shows as U+FFFD. False when the console took no more.
bool write_console(HANDLE console, const char* data, std::size_t size, wchar_t* room, std::size_t room_size) {
  while (size > 0) {
    // No part ends inside a character (a UTF-8 byte never makes more than one UTF-16 unit).
    std::size_t part = size < room_size ? size : room_size;
    if (part < size) {
      std::size_t cut = part;
      while (cut > part - 3 && is_continuation(static_cast<unsigned char>(data[cut]))) --cut;
      if (!is_continuation(static_cast<unsigned char>(data[cut]))) part = cut;
    }
    const int units =
        ::MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(part), room, static_cast<int>(room_size));
    for (int done = 0; done < units;) {
      DWORD written = 0;
      if (!::WriteConsoleW(console, room + done, static_cast<DWORD>(units - done), &written, nullptr) || written == 0) {
        return false;
      }
      done += static_cast<int>(written);
    }
    data += part;
    size -= part;
  }
  return true;
}

// A piece written may end inside a character (the JSON writer hands out its buffer in
// chunks); the bytes begun are kept until the next piece or the flush. One for each
// standard stream, used under that stream's lock.
struct Pending {
  char bytes[4]{};
  std::size_t size = 0;
};
Pending g_pending[2];

Pending& pending_of(std::FILE* stream) { return g_pending[stream == stdout ? 0 : 1]; }

constexpr std::size_t kRoom = 4096;

bool write_console_piece(HANDLE console, Pending& pending, std::string_view bytes) {
  wchar_t room[kRoom];
  bool written = true;
  // First the character the last piece began.
  if (pending.size > 0) {
    const std::size_t need = sequence_length(static_cast<unsigned char>(pending.bytes[0]));
    while (pending.size < need && !bytes.empty() && is_continuation(static_cast<unsigned char>(bytes.front()))) {
      pending.bytes[pending.size++] = bytes.front();
      bytes.remove_prefix(1);
    }
    if (pending.size < need && bytes.empty()) return true;
    // Whole, or broken off by a byte that does not go on with it (shown as U+FFFD).
    written = write_console(console, pending.bytes, pending.size, room, kRoom);
    pending.size = 0;
  }
  if (bytes.empty()) return written;
  const std::size_t tail = incomplete_tail(bytes.data(), bytes.size());
  written = write_console(console, bytes.data(), bytes.size() - tail, room, kRoom) && written;
  std::memcpy(pending.bytes, bytes.data() + bytes.size() - tail, tail);
  pending.size = tail;
  return written;
}

// A console that takes no more text has no error number of the C library's own.
WriteOutcome console_failure() { return {WriteOutcome::Kind::Failed, EIO}; }

// The C library keeps the system's own error beside its number: a pipe whose reader has
// gone fails with ERROR_NO_DATA (the pipe is being closed), ERROR_BROKEN_PIPE or
// ERROR_PIPE_NOT_CONNECTED, which the library's number does not tell apart from other
// failures.
WriteOutcome file_failure() {
  const unsigned long system_error = _doserrno;
  if (system_error == ERROR_NO_DATA || system_error == ERROR_BROKEN_PIPE || system_error == ERROR_PIPE_NOT_CONNECTED) {
    return {WriteOutcome::Kind::ReaderGone, EPIPE};
  }
  return {WriteOutcome::Kind::Failed, errno};
}

// The crash path's room: it may not allocate, and a stack that overflowed has little left.
wchar_t g_crash_room[1024];
std::atomic_flag g_crash_room_taken = ATOMIC_FLAG_INIT;

// One line of the console's input, as UTF-16. Ctrl-C during the read ends it with no
// characters and ERROR_OPERATION_ABORTED: reading goes on, since the process either is
// being ended by the console-control handler or was started to ignore Ctrl-C.
std::optional<std::string> read_console_line(HANDLE console, std::size_t keep) {
  // Each UTF-16 unit makes at least one UTF-8 byte, so the first keep + 2 units hold the
  // first keep bytes and tell whether "\r" ended a shorter line.
  const std::size_t room = keep + 2;
  std::wstring line;
  bool any = false;
  bool ended = false;  // by "\n"
  while (!ended) {
    wchar_t buf[256];
    DWORD got = 0;
    ::SetLastError(ERROR_SUCCESS);
    const BOOL ok = ::ReadConsoleW(console, buf, static_cast<DWORD>(std::size(buf)), &got, nullptr);
    if (!ok || got == 0) {
      if (::GetLastError() == ERROR_OPERATION_ABORTED) continue;
      break;
    }
    // Ctrl-Z at the start of a line is the console's end of input.
    if (!any && buf[0] == 0x1A) return std::nullopt;
    any = true;
    for (DWORD i = 0; i < got; ++i) {
      if (buf[i] == L'\n') {
        ended = true;
        break;
      }
      if (line.size() < room) line.push_back(buf[i]);
    }
  }
  if (!any) return std::nullopt;
  if (ended && line.size() < room && !line.empty() && line.back() == L'\r') line.pop_back();
  std::string text = utf8_from_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(line.data()), line.size()));
  if (text.size() > keep) text.resize(keep);
  return text;
}

}  // namespace

void prepare_standard_streams() noexcept {
  // A missing handle gets the null device, so that standard input reads as empty, as
  // at a closed pipe, and not as a failure to read; what goes to standard error goes
  // nowhere. The readers and writers here ask Windows for the handle; the C runtime's
  // own descriptors keep what they found at its start, no handle, whose reads end at
  // once and whose writes fail, which comes to the same.
  constexpr struct {
    DWORD which;
    DWORD access;
  } kStandard[] = {
      {STD_INPUT_HANDLE, GENERIC_READ}, {STD_OUTPUT_HANDLE, GENERIC_WRITE}, {STD_ERROR_HANDLE, GENERIC_WRITE}};
  for (const auto& [which, access] : kStandard) {
    if (!missing(::GetStdHandle(which))) continue;
    const HANDLE nul =
        ::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (nul != INVALID_HANDLE_VALUE) (void)::SetStdHandle(which, nul);
    if (which == STD_OUTPUT_HANDLE) note_output_missing();
  }
  // No "\r" added before "\n" on the way out, none taken away and no Ctrl-Z taken for the
  // end on the way in. A write to a pipe whose reader has gone fails (there is no SIGPIPE),
  // and is told apart from other failures.
  (void)::_setmode(_fileno(stdin), _O_BINARY);
  (void)::_setmode(_fileno(stdout), _O_BINARY);
  (void)::_setmode(_fileno(stderr), _O_BINARY);
}

// The C runtime's own lock of the FILE, which its functions take too. The system's C
// runtime (msvcrt.dll) has no _nolock writes; its lock is recursive, so a write under it
// takes it once more for a moment.
// Nothing is printed once an interrupt or a crash has begun to end the process on another
// thread: as on POSIX, where the handler takes the one thread there is.
StreamLock::StreamLock(std::FILE* stream) noexcept : stream_(stream) {
  stop_if_ending();
  ::_lock_file(stream_);
}
StreamLock::~StreamLock() { ::_unlock_file(stream_); }

WriteOutcome write_locked(std::FILE* stream, std::string_view bytes) noexcept {
  if (output_missing(stream)) return kOutputMissing;
  if (const HANDLE console = console_of(stream)) {
    // Whatever went into the FILE's buffer first comes out first.
    (void)std::fflush(stream);
    return write_console_piece(console, pending_of(stream), bytes) ? WriteOutcome{} : console_failure();
  }
  _doserrno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size()) return {};
  return file_failure();
}

WriteOutcome flush_locked(std::FILE* stream) noexcept {
  if (output_missing(stream)) return kOutputMissing;
  WriteOutcome outcome;
  if (const HANDLE console = console_of(stream)) {
    Pending& pending = pending_of(stream);
    if (pending.size > 0) {
      wchar_t room[8];
      // Never finished: shown as U+FFFD.
      if (!write_console(console, pending.bytes, pending.size, room, std::size(room))) outcome = console_failure();
      pending.size = 0;
    }
  }
  _doserrno = 0;
  if (std::fflush(stream) != 0) outcome.add(file_failure());
  return outcome;
}

// At a console the bytes are converted in a static room, taken by one writer at a time;
// should another crash path hold it, the bytes go as they are (possibly shown garbled,
// never lost).
void write_stderr_now(const char* data, std::size_t size) noexcept {
  const HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(h, &mode) && !g_crash_room_taken.test_and_set()) {
    (void)write_console(h, data, size, g_crash_room, std::size(g_crash_room));
    g_crash_room_taken.clear();
    return;
  }
  while (size > 0) {
    DWORD written = 0;
    const DWORD part = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    if (!::WriteFile(h, data, part, &written, nullptr) || written == 0) return;
    data += written;
    size -= written;
  }
}

std::optional<std::string> read_stdin_line(std::size_t keep) {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(in, &mode)) return read_console_line(in, keep);
  // Through the C runtime: the iostreams would be set up at every start for this one line.
  std::string line;
  int c = std::getchar();
  if (c == EOF) return std::nullopt;
  bool cr_last = false;  // the last byte kept is a "\r"
  for (; c != EOF && c != '\n'; c = std::getchar()) {
    cr_last = false;
    if (line.size() < keep) {
      line.push_back(static_cast<char>(c));
      cr_last = c == '\r';
    }
  }
  if (c == '\n' && cr_last) line.pop_back();
  return line;
}

}  // namespace brx::platform
