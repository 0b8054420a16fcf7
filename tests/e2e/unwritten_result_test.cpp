// A result that did not reach standard output is no success: a full disk (/dev/full,
// under wine too), a standard output the program was started without, or a file past
// its size limit fails the command, with exit 7 and the write's verify command after a
// write the platform took, else exit 6; a change made on this machine is said. A reader
// that went away keeps the command's outcome, and a slow one gets the whole result.
#include "command_rows.hpp"
#include "support/files.hpp"
#include "support/process_group.hpp"
#include "support/wait.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

const std::string kFull = "/dev/full";
const std::string kDiskFull = "No space left on device";
// What a write to a descriptor that is not open gives.
const std::string kNotOpen = "Bad file descriptor";
const std::string kTooLarge = "File too large";

std::string unwritten_line(const std::string& reason = kDiskFull) {
  return internal_line("结果未能写到标准输出: " + reason);
}

std::string unwritten_after_write(const std::string& verify, const std::string& reason = kDiskFull) {
  return R"({"error":{"kind":"internal","action":"check_existing","message":"写请求已被平台接受，但结果未能写到标准输出: )" +
         reason + R"(","retryable":false,"remediation":{"howTo":"写请求已被平台接受，只是结果没能输出。先跑 `)" + verify +
         R"(` 找到这次写入的结果，别重复触发。",)" + write_lost(verify) + "\n";
}

// The line of a change made on this machine whose result was lost.
std::string unwritten_change(const std::string& done, const std::string& reason = kDiskFull) {
  return internal_line(done + "，但结果未能写到标准输出: " + reason);
}

std::string identity(const std::string& name) {
  return "\"" + name + R"(":{"account":")" + name + R"(","token":"tok-0123456789","writePolicy":"allow"})";
}
// A credentials file as brx writes it: the active identity (null when none), then the identities.
std::string credentials(const std::string& active, const std::vector<std::string>& names) {
  std::string listed;
  for (const auto& name : names) listed += (listed.empty() ? "" : ",") + identity(name);
  return R"({"version":1,"active":)" + active + R"(,"identities":{)" + listed + "}}";
}
const std::string kTwo = credentials("null", {"x", "y"});
const std::string kLock = std::filesystem::path(kCredentials).parent_path().string() + "/credentials.lock";
const std::string kToken = "tok-0123456789\n";

const Reply kRoutes = Reply::json(
    200, envelope(R"({"items":[{"code":"R1","name":"n","compute_engine":"e","key_inspect":"k","economic_logic":"l",)"
                  R"("why_effective":"w","market_mechanism":"m","description":"d","create_time":"2024-01-01 00:00:00"}],)"
                  R"("total":1})"));
const Seen kRouteList{"GET", "/open/v1/research/factor-routes", ""};
const Reply kStarted = Reply::json(200, R"({"status":"queued","routeCode":"R1","fcRunId":"F1"})");
const Seen kStart{"POST", "/open/v1/strategy/miner/runs", R"({"routeCode":"R1"})", kJson};

const std::string kDefinition = R"({"portfolio_code":"PF1","candidate_strategies":["S1"]})";
const Reply kNoPortfolios = Reply::json(200, envelope(R"({"items":[]})"));
const Reply kLiveS1 = Reply::json(
    200, envelope(R"({"items":[{"base_freq":"1d","code":"S1","description":"d","status":"实盘","weight_type":"ts"}],)"
                  R"("page":1,"page_size":1000,"total":1})"));
const Reply kCreated = Reply::json(200, envelope(R"({"status":"pending","portfolio_code":"PF1"})"));
const std::vector<Seen> kCreation = {
    {"GET", "/open/v1/research/portfolios"},
    {"GET", "/open/v1/research/strategies?status=%E5%AE%9E%E7%9B%98&page=1&page_size=1000"},
    {"POST", "/open/v1/research/portfolios", R"({"candidate_strategies":["S1"],"portfolio_code":"PF1"})", kJson}};

TEST(UnwrittenResult, AFullDiskFailsTheCommand) {
  auto full = [](Row row) {
    row.stdout_file = kFull;
    row.out = "";
    return row;
  };
  run_rows({
      full({.args = {"--version"}, .token = std::nullopt, .exit_code = 6, .err_line = unwritten_line()}),
      full({.args = {"--help"}, .token = std::nullopt, .exit_code = 6, .err_line = unwritten_line()}),
      full({.args = {"auth", "list"}, .exit_code = 6, .err_line = unwritten_line()}),
      full({.args = {"skills", "show"}, .token = std::nullopt, .exit_code = 6, .err_line = unwritten_line()}),
      full({.args = {"markets"},
            .replies = {Reply::json(200, R"([{"market":"SH","count":1}])")},
            .seen = {{"GET", "/open/v1/market/markets"}},
            .exit_code = 6,
            .err_line = unwritten_line()}),
      // A paid start whose answer is lost: its run id must be looked up, not bought again.
      full({.args = {"mine", "start", "--route", "R1"},
            .replies = {kRoutes, kStarted},
            .seen = {kRouteList, kStart},
            .exit_code = 7,
            .err_line = unwritten_after_write("brx mine runs --status active")}),
      full({.args = {"portfolio", "create"},
            .stdin_text = kDefinition,
            .replies = {kNoPortfolios, kLiveS1, kCreated},
            .seen = kCreation,
            .exit_code = 7,
            .err_line = unwritten_after_write("brx portfolio list")}),
      // Standard error full too: the exit code alone tells.
      full({.args = {"mine", "start", "--route", "R1"},
            .stderr_file = kFull,
            .replies = {kRoutes, kStarted},
            .seen = {kRouteList, kStart},
            .exit_code = 7}),
      full({.args = {"--version"}, .stderr_file = kFull, .token = std::nullopt, .exit_code = 6}),
  });
}

// The change stands, and the line says so: an agent that took the failure for none would
// make it again. A command that changed nothing says nothing of a change.
TEST(UnwrittenResult, ALocalChangeWhoseResultIsLostSaysItWasMade) {
  auto full = [](Row row) {
    row.stdout_file = kFull;
    row.out = "";
    row.token = std::nullopt;
    row.exit_code = 6;
    return row;
  };
  const std::string book = ".claude/skills/brx-guide/SKILL.md";
  const std::string root = shown_in_home(".claude/skills", Via::profile);
  run_rows({
      full({.args = {"auth", "add", "y"},
            .stdin_text = kToken,
            .files = {{kCredentials, credentials("null", {"x"})}},
            .err_line = unwritten_change(R"(身份 \"y\" 已保存)"),
            .files_after = {{kCredentials, kTwo}}}),
      full({.args = {"auth", "set"},
            .stdin_text = kToken,
            .err_line = unwritten_change(R"(身份 \"default\" 已保存并设为默认身份)"),
            .files_after = {{kCredentials, credentials(R"("default")", {"default"})}}}),
      full({.args = {"auth", "use", "y"},
            .files = {{kCredentials, kTwo}},
            .err_line = unwritten_change(R"(身份 \"y\" 已设为默认身份)"),
            .files_after = {{kCredentials, credentials(R"("y")", {"x", "y"})}}}),
      full({.args = {"auth", "remove", "x"},
            .files = {{kCredentials, credentials(R"("x")", {"x", "y"})}},
            .err_line = unwritten_change(R"(身份 \"x\" 已删除，默认身份已清空)"),
            .files_after = {{kCredentials, credentials("null", {"y"})}}}),
      full({.args = {"auth", "remove", "y"},
            .files = {{kCredentials, credentials(R"("x")", {"x", "y"})}},
            .err_line = unwritten_change(R"(身份 \"y\" 已删除)"),
            .files_after = {{kCredentials, credentials(R"("x")", {"x"})}}}),
      full({.args = {"auth", "unset"},
            .files = {{kCredentials, credentials(R"("default")", {"default", "x"})}},
            .err_line = unwritten_change(R"(身份 \"default\" 已删除，默认身份已清空)"),
            .files_after = {{kCredentials, credentials("null", {"x"})}}}),
      full({.args = {"auth", "unset"},
            .files = {{kCredentials, credentials(R"("x")", {"x"})}},
            .err_line = unwritten_line(),
            .files_after = {{kCredentials, credentials(R"("x")", {"x"})}}}),
      full({.args = {"skills", "install"},
            .err_line = unwritten_change("技能册已安装到 " + root),
            .after = [&](const BrxEnv& env, const RunResult&) {
              EXPECT_TRUE(std::filesystem::exists(env.home() / book));
            }}),
      full({.args = {"skills", "uninstall"},
            .setup = [](const BrxEnv& env) { ASSERT_EQ(env.run({"skills", "install"}).exit_code, 0); },
            .err_line = unwritten_change("技能册已从 " + root + " 删除"),
            .after = [&](const BrxEnv& env, const RunResult&) {
              EXPECT_FALSE(std::filesystem::exists(env.home() / book));
            }}),
      full({.args = {"skills", "uninstall"}, .err_line = unwritten_line()}),
  });
}

// A standard descriptor the program was started without takes the number of no file it
// opens: a result meant for standard output is lost, and says so, but never lands in
// the credentials' lock or a socket to the platform; an error line goes nowhere; standard
// input reads as empty. Under wine the program starts without those standard handles.
TEST(UnwrittenResult, StandardDescriptorsClosedAtTheStart) {
  auto closed = [](std::vector<int> fds, Row row) {
    row.closed = std::move(fds);
    row.out = "";
    return row;
  };
  const std::map<std::string, std::optional<std::string>> unchanged = {{kCredentials, kTwo}, {kLock, ""}};
  run_rows({
      closed({1}, {.args = {"auth", "use", "y"},
                   .files = {{kCredentials, kTwo}},
                   .token = std::nullopt,
                   .exit_code = 6,
                   .err_line = unwritten_change(R"(身份 \"y\" 已设为默认身份)", kNotOpen),
                   .files_after = {{kCredentials, credentials(R"("y")", {"x", "y"})}, {kLock, ""}}}),
      closed({0, 1, 2}, {.name = "auth use, all three closed",
                         .args = {"auth", "use", "y"},
                         .files = {{kCredentials, kTwo}},
                         .token = std::nullopt,
                         .exit_code = 6,
                         .files_after = {{kCredentials, credentials(R"("y")", {"x", "y"})}, {kLock, ""}}}),
      closed({2}, {.args = {"auth", "use", "z"},
                   .files = {{kCredentials, kTwo}},
                   .token = std::nullopt,
                   .exit_code = 2,
                   .files_after = unchanged}),
      closed({1}, {.args = {"--version"}, .token = std::nullopt, .exit_code = 6, .err_line = unwritten_line(kNotOpen)}),
      closed({1}, {.args = {"--help"}, .token = std::nullopt, .exit_code = 6, .err_line = unwritten_line(kNotOpen)}),
      closed({1},
             {.args = {"skills", "show"}, .token = std::nullopt, .exit_code = 6, .err_line = unwritten_line(kNotOpen)}),
      closed({1}, {.args = {"mine", "start", "--route", "R1"},
                   .replies = {kRoutes, kStarted},
                   .seen = {kRouteList, kStart},
                   .exit_code = 7,
                   .err_line = unwritten_after_write("brx mine runs --status active", kNotOpen)}),
      closed({1}, {.args = {"portfolio", "create"},
                   .stdin_text = kDefinition,
                   .replies = {kNoPortfolios, kLiveS1, kCreated},
                   .seen = kCreation,
                   .exit_code = 7,
                   .err_line = unwritten_after_write("brx portfolio list", kNotOpen)}),
      closed({0}, {.args = {"portfolio", "create"},
                   .exit_code = 2,
                   .err_line = args_line("stdin 为空：创建类命令需从 stdin 传入一份 JSON body")}),
  });
}

// A file past the size limit of the run fails its write; the signal it raises ends
// nothing. A result cut short so is lost after the platform took the write; a
// credentials save so leaves the stored file as it was.
TEST(UnwrittenResult, AFileSizeLimitFailsTheWrite) {
  const std::string posix = "a file-size limit (RLIMIT_FSIZE) and its signal are POSIX's";
  const std::string stored = credentials("null", {"x"});
  const std::string folder = std::filesystem::path(kCredentials).parent_path().string();
  run_rows({
      {.posix_only = posix,
       .args = {"mine", "start", "--route", "R1"},
       .stdout_file = std::string(kHome) + "/out.json",
       .file_size_limit = 16,
       .files = {{"out.json", ""}},
       .replies = {kRoutes, kStarted},
       .seen = {kRouteList, kStart},
       .exit_code = 7,
       .err_line = unwritten_after_write("brx mine runs --status active", kTooLarge),
       .files_after = {{"out.json", R"({"fcRunId":"F1",)"}}},
      {.posix_only = posix,
       .args = {"auth", "add", "y"},
       .stdin_text = kToken,
       .file_size_limit = stored.size(),
       .files = {{kCredentials, stored}},
       .token = std::nullopt,
       .exit_code = 6,
       .err_line = internal_line("写入 credentials 失败: " + kTooLarge),
       .files_after = {{kCredentials, stored}},
       .after = [&](const BrxEnv& env, const RunResult&) {
         EXPECT_EQ(brx::test::folder_names(env.home() / folder),
                   (std::vector<std::string>{"credentials", "credentials.lock"}));
       }},
  });
}

// A parent may hand out a pipe in non-blocking mode; its mode is the parent's too, so
// the program waits until the pipe takes more, and a reader slower than the program
// still gets the whole result, here more than a megabyte.
TEST(UnwrittenResult, ANonBlockingPipeGetsTheWholeResult) {
  std::string markets = "[";
  for (int i = 0; markets.size() < (1u << 20) + 4096; ++i) {
    markets += (i == 0 ? "" : ",") + std::string(R"({"market":"M)") + std::to_string(i) + R"(","count":)" +
               std::to_string(i) + "}";
  }
  markets += "]";
  run_row({.posix_only = "a pipe in non-blocking mode is a POSIX parent's",
           .args = {"markets"},
           .nonblocking_out = true,
           .replies = {Reply::json(200, markets)},
           .seen = {{"GET", "/open/v1/market/markets"}},
           .out = std::nullopt,
           .after = [&](const BrxEnv&, const RunResult& r) {
             // Compared as a whole without printing a megabyte.
             EXPECT_EQ(r.out.size(), markets.size() + 1);
             EXPECT_TRUE(r.out == markets + "\n");
           }});
}

// The error line too: a non-blocking standard error that is full when the line comes
// (here filled before the start) is waited on, and the line arrives whole after what
// was there.
TEST(UnwrittenResult, AnErrorLineWaitsForANonBlockingStandardError) {
  if (under_wine()) GTEST_SKIP() << "a pipe in non-blocking mode is a POSIX parent's";
  BrxEnv env;
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
  std::string filled;
  for (const std::string block(4096, 'f'); ::write(ends[1], block.data(), block.size()) > 0;) filled += block;
  for (; ::write(ends[1], "f", 1) == 1;) filled += 'f';
  const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(nothing, 0);
  const pid_t pid = env.start({"--no-such-option"}, nothing, ends[1]);
  ::close(nothing);
  ::close(ends[1]);
  // Read only once the program waits to write, or has ended having written nothing.
  EXPECT_TRUE(brx::test::eventually([&] {
    return brx::test::asleep("/proc/" + std::to_string(pid)) || !brx::test::runs("/proc/" + std::to_string(pid));
  }));
  std::string received;
  char buf[4096];
  for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
  ::close(ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  ASSERT_TRUE(received.starts_with(filled));
  EXPECT_EQ(received.substr(filled.size()), args_line("error: unexpected argument '--no-such-option' found"));
}

// A reader that went away asked for nothing more: the command's own exit code stays.
TEST(UnwrittenResult, AReaderThatWentAwayKeepsTheExitCode) {
  BrxEnv env;
  const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(nothing, 0);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"--help"}, {"auth", "list"}}) {
    SCOPED_TRACE(args.back());
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const pid_t pid = env.start(args, nothing, ends[1]);
    ::close(ends[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ::close(nothing);
}

}  // namespace
