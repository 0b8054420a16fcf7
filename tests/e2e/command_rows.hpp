#pragma once
// The one way an end-to-end test runs a command: a row gives the command line, what
// the run starts from and what the platform answers, then everything the platform
// must have seen and what the program must have answered.
//
// Each row gets a fake platform of its own. Every request it receives is checked
// whole: method, target (path and query), body, Content-Type, Authorization and
// User-Agent; every scripted answer must have been asked for, and a spare answer
// (one a forbidden repeat would get) must not have been. A row on a fresh home also
// starts from its own credentials, so no row depends on another.
#include "brx_process.hpp"
#include "support/fake_platform.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brx::e2e {

using brx::test::FakePlatform;
using brx::test::Reply;

inline const std::string kJson = "application/json";
// The start of the error line of a write refused under read-only.
inline const std::string kReadOnly = R"({"error":{"kind":"config","action":"not_permitted",)";
// Stands for the run's home folder in a row's arguments, files, standard input file
// and expected texts.
inline constexpr std::string_view kHome = "<home>";
// Stands for the path under the home, as the program shows it in its output (inside a
// JSON string), in a row's expected texts: the home's path and the relative path as it
// is natively, or under wine the Windows form of the path the program came to the way
// `via` says.
std::string shown_in_home(std::string_view relative, Via via = Via::folder);

// A research answer that succeeded with this data.
std::string envelope(const std::string& data);
// The whole error line of an argument failure, and of an internal one.
std::string args_line(const std::string& message);
std::string internal_line(const std::string& message);
// The whole error line of credentials to fix (none, or none that can be used), with its remediation.
std::string credentials_line(const std::string& message);
// The end of the error line of a write whose outcome is unknown: the command that shows it.
std::string write_lost(const std::string& verify);
// What a refusal of UTF-16 text says after "读取 … 失败: ".
inline const std::string kUtf16Refused = "内容是 UTF-16 编码，brx 只读 UTF-8；请另存为 UTF-8（有无 BOM 均可）后重试";
// The text as Windows PowerShell 5's > saves it: UTF-16 behind its byte-order mark,
// little-endian, or big-endian as some editors offer.
std::string utf16_file(std::u16string_view text, bool big_endian = false);
// One allow identity "x" with the token, as `brx auth` would have saved it.
void store_token(const BrxEnv& env, const std::string& token = "T");

// One request as the platform must have received it.
struct Seen {
  std::string method;
  std::string target;  // path and query, exactly as sent
  std::string body{};
  std::optional<std::string> content_type{};  // absent: no such header
};

struct Row {
  std::string name{};               // shown with a failure; the command line when empty
  // Why the row checks what only a POSIX system has; such a row is left out under wine,
  // with the reason said.
  std::string posix_only{};
  std::vector<std::string> args{};  // kHome stands for the home folder
  std::string stdin_text{};
  std::optional<std::string> stdin_file{};     // standard input read from this file instead
  // Standard output, and standard error, written to this file instead (/dev/full, say, or
  // one under kHome that exists): the row's expected output, or error line, is then empty.
  std::string stdout_file{};
  std::string stderr_file{};
  // Among 0, 1 and 2, not open as the program starts (BrxEnv::Setup::closed); what they
  // would have carried is then empty.
  std::vector<int> closed{};
  bool nonblocking_out = false;                 // BrxEnv::Setup::nonblocking_out
  std::optional<std::size_t> file_size_limit{};  // BrxEnv::Setup::file_size_limit
  std::map<std::string, std::string> files{};  // written before the run: path under the home, content
  std::function<void(const BrxEnv&)> setup{};  // anything else the run starts from, after the files
  // The bearer token every request must carry. On a fresh home it is also the
  // token of the identity stored before the run; none: no credentials file is
  // written, and no request may carry Authorization.
  std::optional<std::string> token = "T";
  std::map<std::string, std::string> env{};  // further variables, for this run only
  std::vector<Reply> replies{};              // answered in order; each must be asked for
  std::vector<Reply> spare{};                // queued after them; none may be asked for
  std::vector<Seen> seen{};                  // exactly these requests, in order
  int exit_code = 0;
  int term_signal = 0;  // the signal that must end the run instead of an exit; exit_code is then 0
  std::optional<std::string> out = "";  // the whole of standard output; none: only the pieces below
  std::string out_starts{};
  std::vector<std::string> out_has{};
  std::vector<std::string> out_lacks{};
  // The whole error line. Empty with exit code 0: nothing on standard error; a
  // failing row names its error here or by the pieces below.
  std::string err_line{};
  std::string err_starts{};
  std::vector<std::string> err_has{};
  std::vector<std::string> err_lacks{};
  bool read_only = false;  // BRX_READ_ONLY=1 for this run
  // After the run: path under the home, its whole content; none: it must not exist.
  std::map<std::string, std::optional<std::string>> files_after{};
  std::function<void(const BrxEnv&, const RunResult&)> after{};  // further checks
};

// A read (GET of the target) whose every attempt gets the same answer: the retry
// policy alone decides how many attempts there are; the error line starts so.
Row failed_read(std::vector<std::string> args, const std::string& target, const Reply& reply, std::size_t attempts,
                int exit_code, std::string err_start);

// A write answered with a status that cannot tell whether it was taken, once for each of
// 429, 500, 502, 503 and 504, each with a body such answers come with (a gateway's error
// body, a research error body, a gateway's HTML page, none, one cut short). `write` gives
// the command and what it asks before; its last request seen is the write, which gets the
// answer, with `taken` left spare. Each row ends in exit 5, retry_later as the status gives
// it, not retryable, and the check `verify` named: the write is not sent again.
std::vector<Row> write_answered_unknown(const Row& write, const Reply& taken, const std::string& verify);

// A research read that succeeds: its one GET answered with the data in an envelope.
struct ResearchRead {
  std::vector<std::string> args;
  std::string data;    // the envelope's data
  std::string target;  // after the base path /open/v1
  std::string out;     // the whole output, less its newline
};
Row research_read(const ResearchRead& read);

// The row on a fresh home (with the row's credentials) and a fresh platform.
void run_row(const Row& row);
// Each row so, independently.
void run_rows(const std::vector<Row>& rows);
// The rows in order on one home, as a user would type them one after the other;
// the home's credentials are what the rows before left, and each row still gets a
// fresh platform. The variables a row sets are restored after it.
void run_rows_on(BrxEnv& env, const std::vector<Row>& rows);

}  // namespace brx::e2e
