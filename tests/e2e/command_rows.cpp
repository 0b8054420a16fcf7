/*
 * Turns a Row into one run of the program against a fresh FakePlatform, then checks everything the
 * row expects. run_on queues the row's replies and then its spare ones, writes its files, and sets
 * that run's variables through RunVariables. It expands <home> and the shown-path marks in
 * arguments and expected texts with at_home, then runs through BrxEnv::run_with. Afterwards it
 * checks the output, each recorded request, the answers left queued and the files after the run.
 * run_row gives each row a fresh BrxEnv with its stored token, while run_rows_on runs many rows on
 * one BrxEnv.
 */
#include "command_rows.hpp"

#include "support/files.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <sstream>

namespace brx::e2e {
namespace {

// Every request must carry exactly this User-Agent, once.
const std::string kUserAgent = "brx/0.1.20";

// The row's name, or else a summary. Each argument and the standard input are cut to 60
// characters, so args {"a","b"} with no input read "[a] [b] <>".
std::string label(const Row& row) {
  if (!row.name.empty()) return row.name;
  std::string out = row.read_only ? "[RO] " : "";
  for (const auto& a : row.args) out += "[" + a.substr(0, 60) + "] ";
  return out + "<" + row.stdin_text.substr(0, 60) + ">";
}

// shown_in_home's marks: the way the path was come to, then the path, up to the end.
constexpr std::string_view kShownFolder = "<shown-folder:";
constexpr std::string_view kShownProfile = "<shown-profile:";
constexpr char kShownEnd = '>';

// The text as it stands inside a JSON string.
std::string json_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Every mark of that form replaced by the path it stands for.
void expand_shown(const BrxEnv& env, std::string& text, std::string_view mark, Via via) {
  // The search resumes after the inserted path, so a mark inside that path is not expanded again.
  // A mark with no closing '>' ends the expansion there.
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
    const auto end = text.find(kShownEnd, at);
    if (end == std::string::npos) return;
    const std::string relative = text.substr(at + mark.size(), end - at - mark.size());
    // An empty relative part, as in "<shown-folder:>", names the home itself.
    const std::string shown = json_escaped(env.shown_path(relative.empty() ? env.home() : env.home() / relative, via));
    text.replace(at, end + 1 - at, shown);
    at += shown.size();
  }
}

// The text with every kHome replaced by the home folder, and every path shown_in_home
// stands for by its form.
std::string at_home(const BrxEnv& env, std::string text) {
  // Marks are expanded before kHome. The kHome search then resumes past each inserted home path,
  // so a home path holding "<home>" cannot loop.
  expand_shown(env, text, kShownFolder, Via::folder);
  expand_shown(env, text, kShownProfile, Via::profile);
  const std::string home = env.home().string();
  for (auto at = text.find(kHome); at != std::string::npos; at = text.find(kHome, at + home.size())) {
    text.replace(at, kHome.size(), home);
  }
  return text;
}

std::string listed(const std::vector<brx::test::RecordedRequest>& requests) {
  std::ostringstream out;
  out << "the platform saw:\n";
  // Bodies are cut to 200 characters to keep the failure message short.
  for (const auto& r : requests) out << "  " << r.method << " " << r.target << " " << r.body.substr(0, 200) << "\n";
  return out.str();
}

void expect_request(const brx::test::RecordedRequest& got, const Seen& want, const std::optional<std::string>& token) {
  EXPECT_EQ(got.method, want.method);
  EXPECT_EQ(got.target, want.target);
  EXPECT_EQ(got.body, want.body);
  // When want.content_type is absent, the header must be missing.
  EXPECT_EQ(got.header("Content-Type"), want.content_type);
  EXPECT_LE(got.header_count("Content-Type"), 1u);
  if (token) {
    // Sent as stored; a header's value ends before blanks and tabs, so none are recorded.
    std::string sent = "Bearer " + *token;
    // Example: token "T \t" is expected as "Bearer T".
    sent.erase(sent.find_last_not_of(" \t") + 1);
    EXPECT_EQ(got.header("Authorization"), sent);
    EXPECT_EQ(got.header_count("Authorization"), 1u);
  } else {
    EXPECT_EQ(got.header("Authorization"), std::nullopt);
  }
  EXPECT_EQ(got.header("User-Agent"), kUserAgent);
  EXPECT_EQ(got.header_count("User-Agent"), 1u);
}

void check_output(const BrxEnv& env, const Row& row, const RunResult& r) {
  EXPECT_EQ(r.term_signal, row.term_signal) << r.err;
  // The exit code is only compared when no signal was expected.
  if (row.term_signal == 0) {
    EXPECT_EQ(r.exit_code, row.exit_code) << r.err;
  }
  if (row.out) {
    EXPECT_EQ(r.out, at_home(env, *row.out));
  }
  // An empty out_starts always passes, since every text starts with "".
  EXPECT_TRUE(r.out.starts_with(at_home(env, row.out_starts))) << r.out.substr(0, 300);
  for (const auto& piece : row.out_has) {
    EXPECT_NE(r.out.find(at_home(env, piece)), std::string::npos) << piece << "\n" << r.out.substr(0, 300);
  }
  for (const auto& piece : row.out_lacks) EXPECT_EQ(r.out.find(at_home(env, piece)), std::string::npos) << piece;

  // With exit 0 and no err_line, standard error must be empty.
  if (!row.err_line.empty() || row.exit_code == 0) {
    EXPECT_EQ(r.err, at_home(env, row.err_line));
  } else if (row.err_starts.empty() && row.err_has.empty() && row.stderr_file.empty() &&
             std::ranges::find(row.closed, 2) == row.closed.end()) {
    ADD_FAILURE() << "a failing row names its error: err_line, err_starts or err_has; the line was\n" << r.err;
  }
  EXPECT_TRUE(r.err.starts_with(at_home(env, row.err_starts))) << r.err;
  for (const auto& piece : row.err_has) {
    EXPECT_NE(r.err.find(at_home(env, piece)), std::string::npos) << piece << "\n" << r.err;
  }
  for (const auto& piece : row.err_lacks) {
    EXPECT_EQ(r.err.find(at_home(env, piece)), std::string::npos) << piece << "\n" << r.err;
  }
}

// Sets a variable for one run and puts back what it was.
class RunVariables {
 public:
  explicit RunVariables(BrxEnv& env) : env_(env) {}
  // Restores in reverse order, so a variable set twice ends at its value from before the run.
  // Example: A unset, then set to 1, then 2, saves (A, none) and (A, 1); undoing them sets A=1,
  // then unsets A.
  ~RunVariables() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        env_.set(it->first, *it->second);
      } else {
        env_.unset(it->first);
      }
    }
  }
  RunVariables(const RunVariables&) = delete;
  RunVariables& operator=(const RunVariables&) = delete;

  void set(const std::string& name, const std::string& value) {
    saved_.emplace_back(name, env_.get(name));
    env_.set(name, value);
  }

 private:
  // A reference: the BrxEnv must outlive this object.
  BrxEnv& env_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

void run_on(BrxEnv& env, const Row& row) {
  // Such a row is skipped under wine with only a printed note, not a failure.
  if (under_wine() && !row.posix_only.empty()) {
    std::cout << "left out under wine: " << label(row) << ": " << row.posix_only << "\n";
    return;
  }
  SCOPED_TRACE(label(row));
  FakePlatform server;
  for (const Reply& reply : row.replies) server.enqueue(reply);
  // Spare answers sit behind the scripted ones, so one is only handed out after every scripted
  // reply has been taken.
  for (const Reply& reply : row.spare) server.enqueue(reply);
  for (const auto& [path, content] : row.files) brx::test::put_file(env.home() / path, content);
  // Runs after the files are written, so it can change or replace them.
  if (row.setup) row.setup(env);

  RunResult r;
  {
    // The variables are put back at the end of this block, before any check. Under run_rows_on,
    // the next row then sees the environment as it was before this row.
    RunVariables vars(env);
    vars.set("BRX_BASE_URL", server.base_url());
    if (row.read_only) vars.set("BRX_READ_ONLY", "1");
    for (const auto& [name, value] : row.env) vars.set(name, value);
    std::vector<std::string> args;
    for (const auto& a : row.args) args.push_back(at_home(env, a));
    // An absent stdin_file becomes an empty path, which leaves standard input as the ordinary
    // run's pipe fed with stdin_text.
    r = env.run_with(args,
                     {.in = row.stdin_file ? at_home(env, *row.stdin_file) : std::string(),
                      .out = at_home(env, row.stdout_file),
                      .err = at_home(env, row.stderr_file),
                      .closed = row.closed,
                      .nonblocking_out = row.nonblocking_out,
                      .file_size_limit = row.file_size_limit},
                     row.stdin_text);
  }
  check_output(env, row, r);

  const auto requests = server.requests();
  EXPECT_EQ(requests.size(), row.seen.size()) << listed(requests);
  // Pairs are compared only up to the shorter list, so a count mismatch still reports each request
  // that did arrive.
  for (std::size_t i = 0; i < std::min(requests.size(), row.seen.size()); ++i) {
    SCOPED_TRACE("request " + std::to_string(i));
    expect_request(requests[i], row.seen[i], row.token);
  }
  const std::size_t left = server.queued();
  // Example: two replies and one spare, with three requests made, leave nothing queued, so "a
  // spare answer was asked for".
  EXPECT_EQ(left, row.spare.size()) << (left > row.spare.size() ? "scripted answers were never asked for"
                                                                : "a spare answer was asked for");
  for (const auto& [path, content] : row.files_after) {
    SCOPED_TRACE("after the run: " + path);
    const auto file = env.home() / path;
    if (content) {
      EXPECT_TRUE(std::filesystem::is_regular_file(file));
      EXPECT_EQ(brx::test::file_text(file), at_home(env, *content));
    } else {
      // symlink_status makes a dangling link count as existing.
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file)));
    }
  }
  if (row.after) row.after(env, r);
}

}  // namespace

std::string shown_in_home(std::string_view relative, Via via) {
  // Example: shown_in_home("a", Via::profile) gives "<shown-profile:a>", which at_home later
  // expands.
  return std::string(via == Via::folder ? kShownFolder : kShownProfile) + std::string(relative) + kShownEnd;
}

std::string envelope(const std::string& data) { return R"({"code":0,"msg":"ok","data":)" + data + "}"; }

std::string args_line(const std::string& message) {
  // The message is inserted without escaping, so it must not hold quotes or backslashes.
  return R"({"error":{"kind":"args","action":"fix_params","message":")" + message + "\"}}\n";
}

std::string internal_line(const std::string& message) {
  return R"({"error":{"kind":"internal","action":"internal","message":")" + message + "\"}}\n";
}

std::string utf16_file(std::u16string_view text, bool big_endian) {
  // The byte-order mark comes first, then each unit in the chosen byte order: u"A" gives FF FE 41
  // 00, or FE FF 00 41 big-endian.
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

std::string credentials_line(const std::string& message) {
  // The remediation text is compared whole, so it must match the program's byte for byte.
  return R"({"error":{"kind":"config","action":"fix_auth","message":")" + message +
         R"(","remediation":{"howTo":"没 key 就去Borealix开放平台生成，然后用 `brx auth add <identity> )"
         R"(--read-only|--allow-write` 从 stdin 保存，再运行 `brx auth use <identity>`","notes":["同一台机器可保存)"
         R"(多个账户和不同权限的 Key","勿多设备共享；每日 5 个 IP 上限"]}}})"
         "\n";
}

// The three braces close the remediation, the error and the line's outer object.
std::string write_lost(const std::string& verify) { return R"("verifyWith":")" + verify + R"("}}})"; }

void store_token(const BrxEnv& env, const std::string& token) {
  // The token is JSON-encoded, so quotes or backslashes in it stay valid JSON.
  brx::test::put_file(env.credentials_file(), R"({"version":1,"active":"x","identities":{"x":{"account":"x","token":)" +
                                                  nlohmann::json(token).dump() + R"(,"writePolicy":"allow"}}})");
  ::chmod(env.credentials_file().c_str(), 0600);
}

Row failed_read(std::vector<std::string> args, const std::string& target, const Reply& reply, std::size_t attempts,
                int exit_code, std::string err_start) {
  // Nothing is spare, so one attempt beyond `attempts` gets no scripted answer, and the
  // request-count check fails.
  return {.args = std::move(args),
          .replies = std::vector<Reply>(attempts, reply),
          .seen = std::vector<Seen>(attempts, Seen{"GET", target}),
          .exit_code = exit_code,
          .err_starts = std::move(err_start)};
}

std::vector<Row> write_answered_unknown(const Row& write, const Reply& taken, const std::string& verify) {
  struct Answer {
    int status;
    Reply reply;
    std::vector<std::string> more;  // what else the line shows of it
  };
  const Answer answers[] = {
      {429, Reply::json(429, R"({"title":"请求过多","errorCode":"RATE_LIMITED"})").with_header("Retry-After", "2"),
       {R"("code":"RATE_LIMITED","retryable":false,"retryAfterMs":2000,)"}},
      {500, Reply::json(500, R"({"code":50000,"msg":"内部错误"})"), {}},
      {502, Reply::text(502, "<html><body>502 Bad Gateway</body></html>", "text/html"), {"502 Bad Gateway"}},
      {503, Reply::text(503, ""), {}},
      {504, Reply::cut_body(504, "<html>504 Gateway Time-out</html>", 8), {}},
  };
  std::vector<Row> rows;
  for (const Answer& a : answers) {
    const std::string status = std::to_string(a.status);
    // Each row copies `write` and appends the unclear answer after its replies. That answer goes
    // to the last request seen, which is the write.
    Row row = write;
    row.name = label(write) + " answered " + status;
    row.replies.push_back(a.reply);
    // If the write were sent again it would take `taken`, and the spare check would fail.
    row.spare = {taken};
    row.exit_code = 5;
    row.err_starts = R"({"error":{"kind":"api","action":"retry_later",)";
    row.err_has = {R"("status":)" + status + ",", R"("retryable":false)",
                   R"("remediation":{"howTo":"平台对写请求回了 HTTP )" + status + "，但这次写仍可能已被受理（可能已落库）。先跑 `" +
                       verify + "` 查证：确认没写进去才可重来一次；已写进去就往下走，别重复触发。\"," + write_lost(verify) +
                       "\n"};
    row.err_has.insert(row.err_has.end(), a.more.begin(), a.more.end());
    rows.push_back(std::move(row));
  }
  return rows;
}

Row research_read(const ResearchRead& read) {
  // The target is prefixed with the base path /open/v1, and the expected output gets its newline
  // back.
  return {.args = read.args,
          .replies = {Reply::json(200, envelope(read.data))},
          .seen = {{"GET", "/open/v1" + read.target}},
          .out = read.out + "\n"};
}

void run_row(const Row& row) {
  BrxEnv env;
  // With no token, no credentials file is written.
  if (row.token) store_token(env, *row.token);
  run_on(env, row);
}

void run_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) run_row(row);
}

// No token is stored here: the home's credentials are whatever the caller and the earlier rows
// left.
void run_rows_on(BrxEnv& env, const std::vector<Row>& rows) {
  for (const Row& row : rows) run_on(env, row);
}

}  // namespace brx::e2e
