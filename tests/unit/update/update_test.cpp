/*
 * Tests run_update through a scripted World whose deps() turns its fields into UpdateDeps
 * callbacks: the program path, children answered from a table, detected harnesses, skills status
 * and install, the terminal check and the prompt. Each test fills the table and books, runs
 * run_update once, then checks the report or CliError along with the children started, the
 * in-process installs and the questions asked. The path picks the channel: a Cellar path upgrades
 * with brew, a versioned Scoop path with scoop, and the other paths used here start no child.
 */
#include "update/update.hpp"

#include "error/error_report.hpp"
#include "records/write.hpp"


#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace brx::update {
namespace {

using platform::ProcessResult;

// One run_program request as received, so tests can count the children asked for, including ones
// that could not start.
struct Call {
  std::string program;
  std::vector<std::string> args;
};

// Passing no cli and contract gives a book with no recorded versions, which the staleness check
// here never lists, like "x" in the unknown-channel test.
skills::BookStatus book(std::string name, std::optional<std::string> cli, std::optional<std::string> contract) {
  skills::BookStatus b;
  b.name = std::move(name);
  b.path = "/h/" + b.name;
  b.installed_cli = std::move(cli);
  b.installed_contract = std::move(contract);
  return b;
}

// A scripted world: the program's path, what each child prints, the books on disk.
struct World {
  // A Homebrew Cellar path, so tests that leave it pick brew: the upgrade is "brew upgrade brx"
  // and the self-check runs kNew.
  std::string exe = "/opt/homebrew/Cellar/brx/0.1.20/bin/brx";
  // Keyed by the program and then each argument after a space, e.g. kNew + " --version"; a missing
  // key stands for a program that cannot start.
  std::map<std::string, std::expected<ProcessResult, std::string>> replies;  // by program + args
  std::vector<std::string> harnesses;
  std::map<std::string, std::vector<skills::BookStatus>> books;
  // When set, every status call fails with this error instead of returning books.
  std::optional<CliError> status_error;
  // What interactive reports; answer is what ask returns, and none stands for nothing read.
  bool terminal = false;
  std::optional<std::string> answer;
  // Filled by the callbacks in call order: children requested, targets installed in process,
  // prompts shown.
  std::vector<Call> calls;
  std::vector<std::string> installs;
  std::vector<std::string> questions;

  // The callbacks capture this, so the World must outlive the returned UpdateDeps and stay where
  // it is.
  UpdateDeps deps() {
    UpdateDeps d;
    d.executable_path = [this]() -> std::expected<std::string, std::string> { return exe; };
    d.run_program = [this](const std::string& p, const std::vector<std::string>& a, const platform::RunLimits&)
        -> std::expected<ProcessResult, std::string> {
      // Recorded before the lookup, so a program with no reply still counts, as the Scoop tests
      // expecting two calls without a self-check reply rely on.
      calls.push_back({p, a});
      std::string key = p;
      for (const auto& x : a) key += " " + x;
      auto it = replies.find(key);
      if (it == replies.end()) return std::unexpected(std::string("No such file or directory"));
      return it->second;
    };
    d.skills.detect_harnesses = [this] { return harnesses; };
    d.skills.status = [this](const std::string& t) -> Result<skills::InstallStatusReport> {
      if (status_error) return fail(*status_error);
      skills::InstallStatusReport r;
      r.target = t;
      // operator[] gives an empty list for a target with no books, so such a harness has nothing
      // stale.
      r.books = books[t];
      return r;
    };
    d.skills.install = [this](const std::string& t) -> Result<skills::InstallReport> {
      installs.push_back(t);
      // codex fails with an argument error, showing one target's failure does not stop the next;
      // others report four books, shown as "installed 4 books".
      if (t == "codex") return args_error("codex 目录已存在");
      skills::InstallReport r;
      r.installed.resize(4);
      return r;
    };
    d.interactive = [this] { return terminal; };
    d.ask = [this](const std::string& q) {
      questions.push_back(q);
      return answer;
    };
    return d;
  }
};

// ProcessResult fields in order: exit code, standard output, standard error; a fourth true field
// marks a run ended at its deadline.
ProcessResult exited(int code, std::string out = {}, std::string err = {}) {
  return ProcessResult{code, std::move(out), std::move(err)};
}

ProcessResult signalled(std::string signal, std::string err = {}) {
  ProcessResult r;
  r.err = std::move(err);
  r.signal = std::move(signal);
  return r;
}

// Stopped on that signal, then ended by us.
ProcessResult stopped(std::string signal, std::string out = {}, std::string err = {}) {
  // The child is ended with SIGKILL after being stopped; stopped_by keeps the stopping signal,
  // which the message names.
  ProcessResult r = signalled("SIGKILL", std::move(err));
  r.out = std::move(out);
  r.stopped_by = std::move(signal);
  return r;
}

// Where brew's upgraded program runs for the self-check and for refreshing skills, not the
// versioned Cellar path the update started from.
constexpr const char* kNew = "/opt/homebrew/opt/brx/bin/brx";
// A versioned Scoop path picks the Scoop channel; kScoopNew, under `current`, is where its
// self-check runs.
const std::string kScoop = "C:\\Users\\me\\scoop\\apps\\brx\\0.1.20\\brx.exe";
const std::string kScoopNew = "C:\\Users\\me\\scoop\\apps\\brx\\current\\brx.exe";

// The update failed through Scoop, saying so.
void expect_scoop_failure(const Result<UpdateReport>& r, const std::string& message) {
  // ASSERT in a void helper returns only from the helper, so the calling loop goes on with its
  // next checks.
  ASSERT_FALSE(r);
  const auto* e = r.error().get<err::UpgradeFailed>();
  ASSERT_TRUE(e) << display_text(r.error());
  EXPECT_EQ(e->channel, "scoop");
  EXPECT_EQ(e->command, "scoop update brx");
  EXPECT_EQ(e->message, message);
}

// Books are compared with this program's own version 0.1.20: guide at 0.1.19 is stale, factor
// matches, and x has no versions.
TEST(Update, UnknownChannelRunsNothingAndChecksAgainstOwnVersion) {
  World w;
  w.exe = "/home/me/bin/brx";
  w.harnesses = {"claude"};
  w.books["claude"] = {book("factor", "0.1.20", "2.15"), book("guide", "0.1.19", "2.15"), book("x", {}, {})};
  auto r = run_update(w.deps());
  ASSERT_TRUE(r);
  EXPECT_TRUE(w.calls.empty());
  EXPECT_EQ(records::to_json_text(*r),
            R"({"channel":"unknown","attempted":false,"updated":false,"cli":"0.1.20","remediation":{"commands":)"
            R"(["brew install borealix/tap/brx","scoop bucket add brx https://github.com/borealix/scoop-bucket",)"
            R"("scoop install brx","pipx install brx-quant-cli","uv tool install brx-quant-cli"],"howTo":)"
            R"("本机没能从当前 brx 路径识别出受支持的 Homebrew、Scoop、uv tool 或 pipx 安装，跳过自更新。可用下面任一公开渠道重新安装："},)"
            R"("skills":{"checked_targets":["claude"],"evaluated":true,"stale":[{"target":"claude","book":"guide",)"
            R"("path":"/h/guide","installed_cli":"0.1.19","installed_contract":"2.15"}],"refresh_offered":false}})");
}

// Messages are the command, how it ended, then a trimmed excerpt: standard error when it holds
// text, else standard output. A deadline outranks exit status and signal; no reply means the
// program could not start.
TEST(Update, UpgradeFailuresCarryChannelCommandAndExcerpt) {
  struct Case {
    std::optional<std::expected<ProcessResult, std::string>> reply;
    std::string message;
  } cases[] = {
      {exited(1, "ignored", "  Error: brx not installed\n"), "`brew upgrade brx` 退出码 1：Error: brx not installed"},
      // Standard error holds nothing: the reason is on standard output.
      {exited(1, "Updating\n  Error: brx not installed\n", " \r\n"),
       "`brew upgrade brx` 退出码 1：Updating\n  Error: brx not installed"},
      {signalled("SIGKILL", "killed"), "`brew upgrade brx` 退出码 被信号终止 SIGKILL：killed"},
      {signalled("SIGUSR1"), "`brew upgrade brx` 退出码 被信号终止 SIGUSR1："},
      // Stopped (a question at a terminal it was not given), and ended at once.
      {stopped("SIGTTIN", "", "Password: "), "`brew upgrade brx` 被信号 SIGTTIN 暂停，已终止：Password:"},
      {exited(-3), "`brew upgrade brx` 退出码 -3："},
      // Ended at its deadline, whatever status it then gave.
      {ProcessResult{0, "", " still resolving\n", true}, "`brew upgrade brx` 超过 600 秒仍未结束，已终止：still resolving"},
      {ProcessResult{std::nullopt, "", "", true}, "`brew upgrade brx` 超过 600 秒仍未结束，已终止："},
      {ProcessResult{std::nullopt, "resolving\n", "", true}, "`brew upgrade brx` 超过 600 秒仍未结束，已终止：resolving"},
      // Killed, and still held by the system when the bound was over.
      {[] {
         // did_not_end marks a child still not gone 5 seconds after the forced kill, which the
         // message then adds.
         ProcessResult r{std::nullopt, "", "stuck\n", true};
         r.did_not_end = true;
         return r;
       }(),
       "`brew upgrade brx` 超过 600 秒仍未结束，强制终止后 5 秒仍未退出：stuck"},
      {std::nullopt, "无法执行 `brew upgrade brx`：No such file or directory"},
  };
  for (const auto& c : cases) {
    World w;
    if (c.reply) w.replies["brew upgrade brx"] = *c.reply;
    auto r = run_update(w.deps());
    ASSERT_FALSE(r) << c.message;
    const auto* e = r.error().get<err::UpgradeFailed>();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->channel, "brew");
    EXPECT_EQ(e->command, "brew upgrade brx");
    EXPECT_EQ(e->message, c.message);
    // A failed upgrade starts no self-check.
    EXPECT_EQ(w.calls.size(), 1u);
  }
}

// Scoop passes over a brx that runs, as brx update itself does, with exit 0: that is a
// failed upgrade, whichever stream Scoop said it on, and whatever its exit code. Scoop told
// to ignore running processes updates; no other channel's output is read so.
TEST(Update, ScoopSkippingARunningBrxIsAFailedUpgrade) {
  // Only the recognised lines are quoted, trimmed and joined by one space, standard output's
  // before standard error's; the process table and "other" are dropped.
  const std::string still = R"(ERROR The following instances of "brx" are still running. Close them and try again.)";
  const std::string skip = "Running process detected, skip updating.";
  const std::string table = "\r\n Id ProcessName\r\n -- -----------\r\n 42 brx\r\n\r\n";
  const std::string said = "`scoop update brx` 没有更新：Scoop 不更新正在运行的 brx，而 `brx update` 本身就在运行；"
                           "请在终端里直接运行 `scoop update brx`：";
  const struct {
    const char* name;
    std::string exe;
    std::string program;
    ProcessResult reply;
    std::optional<std::string> message;  // none: the update goes on to the self-check
  } cases[] = {
      {"on standard output", kScoop, "scoop update brx",
       exited(0, "Updating 'brx' (0.1.20 -> 0.1.21)\r\n" + still + table + skip + "\r\n"), said + still + " " + skip},
      {"on standard error", kScoop, "scoop update brx", exited(0, "", still + table + skip + "\r\n"),
       said + still + " " + skip},
      {"one on each", kScoop, "scoop update brx", exited(0, "  " + skip + "  \n", still + "\n"),
       said + skip + " " + still},
      {"with an exit code", kScoop, "scoop update brx", exited(1, skip, "other"), said + skip},
      {"told to ignore them", kScoop, "scoop update brx",
       exited(0, R"(WARN  The following instances of "brx" are still running. )"
                 "Scoop is configured to ignore this condition."),
       std::nullopt},
      {"another channel", "/opt/homebrew/Cellar/brx/0.1.20/bin/brx", "brew upgrade brx", exited(0, skip, still),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.exe = c.exe;
    w.replies[c.program] = c.reply;
    // The self-check reply sits at the channel's new path, so failure cases show by a call count
    // of one that it never ran, while the rest reach updated true.
    w.replies[(c.program.starts_with("scoop") ? kScoopNew : std::string(kNew)) + " --version"] =
        exited(0, R"({"cli":"0.1.21","contract":"2.16"})");
    auto r = run_update(w.deps());
    if (!c.message) {
      ASSERT_TRUE(r) << display_text(r.error());
      EXPECT_EQ(r->updated, true);
      continue;
    }
    expect_scoop_failure(r, *c.message);
    EXPECT_EQ(w.calls.size(), 1u) << "the self-check ran";
  }
}

// Scoop that gives up on the app says so on a line that begins with "ERROR ", and may exit
// with 0 all the same: unless the self-check reads a version that moved, that is a failed
// upgrade, whichever stream it said it on: the same version, or none read (no program where
// `current` leads, one that fails or prints no version). A version that moved is an upgrade
// whatever Scoop said, and no other channel's output is read so.
TEST(Update, ScoopsErrorWithoutAChangedVersionIsAFailedUpgrade) {
  // Equal to the running 0.1.20, so an ERROR line with it is a failed upgrade; moved is 0.1.21.
  const ProcessResult same = exited(0, R"({"cli":"0.1.20","contract":"2.15"})");
  const ProcessResult moved = exited(0, R"({"cli":"0.1.21","contract":"2.16"})");
  const std::string no_manifest = "`scoop update brx` 没有更新：ERROR No manifest available for 'brx'.";
  const struct {
    const char* name;
    std::string exe;
    ProcessResult reply;
    std::optional<ProcessResult> check;  // the self-check's reply; none: it cannot start
    std::optional<std::string> message;  // none: a report, updated as below
    // Left out it stays none: updated is null because no version was read.
    std::optional<bool> updated = std::nullopt;
  } cases[] = {
      {"no manifest", kScoop, exited(0, "ERROR No manifest available for 'brx'.\r\n"), same, no_manifest},
      {"two, one on each stream", kScoop, exited(0, "Updating 'brx'\n  ERROR Hash check failed!  \n", "ERROR x\n"),
       same, "`scoop update brx` 没有更新：ERROR Hash check failed! ERROR x"},
      {"no program to check", kScoop, exited(0, "ERROR No manifest available for 'brx'.\n"), std::nullopt, no_manifest},
      {"the check fails", kScoop, exited(0, "ERROR No manifest available for 'brx'.\n"),
       exited(1, R"({"cli":"0.1.21","contract":"2.16"})"), no_manifest},
      {"the check prints no version", kScoop, exited(0, "ERROR No manifest available for 'brx'.\n"),
       exited(0, "brx 0.1.21\n"), no_manifest},
      {"the version moved", kScoop, exited(0, "ERROR Something else.\n"), moved, std::nullopt, true},
      {"no error line", kScoop, exited(0, "WARN  not an ERROR line\nERRORS 0\n"), same, std::nullopt, false},
      {"no error line, no version", kScoop, exited(0, "WARN  not an ERROR line\n"), std::nullopt, std::nullopt,
       std::nullopt},
      {"another channel", "/opt/homebrew/Cellar/brx/0.1.20/bin/brx", exited(0, "ERROR No manifest\n"), same,
       std::nullopt, false},
      {"another channel, no version", "/opt/homebrew/Cellar/brx/0.1.20/bin/brx", exited(0, "ERROR No manifest\n"),
       std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.exe = c.exe;
    const bool scoop = c.exe == kScoop;
    w.replies[scoop ? "scoop update brx" : "brew upgrade brx"] = c.reply;
    if (c.check) w.replies[(scoop ? kScoopNew : std::string(kNew)) + " --version"] = *c.check;
    auto r = run_update(w.deps());
    // Two calls in every case: unlike the running-brx skip, an ERROR line is judged only after the
    // self-check has tried to run.
    EXPECT_EQ(w.calls.size(), 2u) << "no self-check";
    if (!c.message) {
      ASSERT_TRUE(r) << display_text(r.error());
      EXPECT_EQ(r->updated, c.updated);
      continue;
    }
    expect_scoop_failure(r, *c.message);
  }
}

// Each output makes the self-check fail: empty, nonzero exit, trailing text, an array, a
// non-string contract, not JSON, unstartable, cut at its beginning, at the deadline, or stopped.
// updated becomes null and the skills check lists the harnesses but is not evaluated.
TEST(Update, FailedSelfCheckSkipsTheSkillsCheck) {
  const std::optional<ProcessResult> outputs[] = {
      exited(0, ""),
      exited(2, R"({"cli":"0.1.21","contract":"2.16"})"),
      exited(0, R"({"cli":"0.1.21","contract":"2.16"} {})"),
      exited(0, R"(["0.1.21","2.16"])"),
      exited(0, R"({"cli":"0.1.21","contract":2})"),
      exited(0, "not json"),
      std::nullopt,
      // A version document whose beginning was not kept, or that came at the deadline.
      ProcessResult{0, R"({"cli":"0.1.21","contract":"2.16"})", "", false, true},
      ProcessResult{0, R"({"cli":"0.1.21","contract":"2.16"})", "", true},
      stopped("SIGTSTP", R"({"cli":"0.1.21","contract":"2.16"})"),
  };
  for (const auto& out : outputs) {
    World w;
    w.replies["brew upgrade brx"] = exited(0);
    if (out) w.replies[std::string(kNew) + " --version"] = *out;
    w.harnesses = {"claude", "codex"};
    auto r = run_update(w.deps());
    ASSERT_TRUE(r);
    EXPECT_EQ(records::to_json_text(*r),
              R"({"channel":"brew","attempted":true,"updated":null,"cli":"0.1.20","skills":{"checked_targets":)"
              R"(["claude","codex"],"evaluated":false,"skip_reason":"升级后无法确认磁盘上的新版本号（--version 自检失败）)"
              R"(，跳过技能新鲜度核对；重跑 `brx update` 或手动跑 `brx skills status` 确认","stale":[],"refresh_offered":false}})")
        << (out ? out->out : "unstartable");
  }
}

// A moved version refreshes each target by running the new program's "skills install --target",
// never the in-process install. Stale count 5: claude factor, codex factor (contract 2.15) and
// strategy, openclaw factor, hermes guide; hermes factor has no versions.
TEST(Update, NewVersionRefreshesThroughTheNewProgramPerTarget) {
  World w;
  w.replies["brew upgrade brx"] = exited(0, "", "warning");
  // Surrounding blank lines and keys in any order still read as a version.
  w.replies[std::string(kNew) + " --version"] = exited(0, "\n {\"contract\":\"2.16\",\"cli\":\"0.1.21\"}\n");
  w.replies[std::string(kNew) + " skills install --target claude"] = exited(0, "  {\"ok\":1}\n");
  w.replies[std::string(kNew) + " skills install --target codex"] = exited(3, "out", "refused\n");
  w.replies[std::string(kNew) + " skills install --target openclaw"] = ProcessResult{0, "ok", "stuck", true};
  w.replies[std::string(kNew) + " skills install --target hermes"] = stopped("SIGTTOU", "", "Overwrite? ");
  w.harnesses = {"claude", "codex", "openclaw", "hermes"};
  w.books["claude"] = {book("factor", "0.1.20", "2.15"), book("guide", "0.1.21", "2.16")};
  w.books["codex"] = {book("factor", "0.1.21", "2.15"), book("strategy", "0.1.20", "2.15")};
  w.books["openclaw"] = {book("factor", "0.1.20", "2.15")};
  w.books["hermes"] = {book("factor", {}, {}), book("guide", "0.1.20", "2.15")};
  w.terminal = true;
  w.answer = " yes ";
  auto r = run_update(w.deps());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->updated, true);
  EXPECT_EQ(r->cli_after, "0.1.21");
  ASSERT_EQ(r->skills.stale.size(), 5u);
  EXPECT_EQ(w.questions, (std::vector<std::string>{"5 个技能副本落后于当前二进制版本，现在刷新吗？[y/N] "}));
  EXPECT_TRUE(w.installs.empty());
  ASSERT_TRUE(r->skills.refreshed);
  // Success detail is trimmed standard output; a failing exit gives trimmed standard error, and a
  // deadline or stop gives the full command's message.
  EXPECT_EQ(records::to_json_text(*r->skills.refreshed),
            R"([{"target":"claude","ok":true,"detail":"{\"ok\":1}"},{"target":"codex","ok":false,"detail":"refused"},)"
            R"({"target":"openclaw","ok":false,"detail":"`/opt/homebrew/opt/brx/bin/brx skills install --target openclaw` )"
            R"(超过 600 秒仍未结束，已终止：stuck"},{"target":"hermes","ok":false,"detail":)"
            R"("`/opt/homebrew/opt/brx/bin/brx skills install --target hermes` 被信号 SIGTTOU 暂停，已终止：Overwrite?"}])");
  EXPECT_EQ(r->skills.refresh_accepted, true);
}

// A same version refreshes through deps.skills.install: claude is stale on cli 0.1.19, codex on
// contract 2.14.
TEST(Update, SameVersionRefreshesInProcessAndFailuresDoNotStopOthers) {
  World w;
  w.replies["brew upgrade brx"] = exited(0);
  w.replies[std::string(kNew) + " --version"] = exited(0, R"({"cli":"0.1.20","contract":"2.15"})");
  w.harnesses = {"claude", "codex"};
  w.books["claude"] = {book("factor", "0.1.19", "2.15")};
  w.books["codex"] = {book("factor", "0.1.20", "2.14")};
  w.terminal = true;
  w.answer = "Y";
  auto r = run_update(w.deps());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->updated, false);
  EXPECT_EQ(r->cli_after, "0.1.20");
  EXPECT_EQ(w.calls.size(), 2u);  // upgrade and self-check only
  EXPECT_EQ(w.installs, (std::vector<std::string>{"claude", "codex"}));
  ASSERT_TRUE(r->skills.refreshed);
  EXPECT_EQ(records::to_json_text(*r->skills.refreshed),
            R"([{"target":"claude","ok":true,"detail":"installed 4 books"},)"
            R"({"target":"codex","ok":false,"detail":"codex 目录已存在"}])");
}

// Only at a terminal is the question asked; "YES" accepts, while empty, "n", "是", no answer and
// "y" before an invalid byte refuse. refresh_accepted has a value only when offered, refreshed
// only when accepted.
TEST(Update, RefreshOnlyOnAcceptedAnswerAtATerminal) {
  struct Case {
    bool terminal;
    std::optional<std::string> answer;
    bool offered;
    bool accepted;
  } cases[] = {
      {false, "y", false, false}, {true, "YES", true, true},   {true, "", true, false},
      {true, "n", true, false},   {true, "是", true, false},   {true, std::nullopt, true, false},
      {true, "y\xff", true, false},
  };
  for (const auto& c : cases) {
    World w;
    w.exe = "/somewhere/brx";
    w.harnesses = {"claude"};
    w.books["claude"] = {book("factor", "0.1.19", "2.15")};
    w.terminal = c.terminal;
    w.answer = c.answer;
    auto r = run_update(w.deps());
    ASSERT_TRUE(r);
    const auto& s = r->skills;
    EXPECT_EQ(s.refresh_offered, c.offered);
    EXPECT_EQ(w.questions.size(), c.offered ? 1u : 0u);
    EXPECT_EQ(s.refresh_accepted.has_value(), c.offered);
    if (c.offered) {
      EXPECT_EQ(*s.refresh_accepted, c.accepted);
    }
    EXPECT_EQ(s.refreshed.has_value(), c.accepted);
  }
}

// With no harnesses nothing is stale, so even at a terminal nothing is asked; a failing status
// call ends the command with its own error.
TEST(Update, NothingStaleAsksNothingAndStatusErrorsEndTheCommand) {
  World w;
  w.exe = "/somewhere/brx";
  w.terminal = true;
  auto r = run_update(w.deps());
  ASSERT_TRUE(r);
  EXPECT_EQ(records::to_json_text(r->skills),
            R"({"checked_targets":[],"evaluated":true,"stale":[],"refresh_offered":false})");
  EXPECT_TRUE(w.questions.empty());

  World failing;
  failing.exe = "/somewhere/brx";
  failing.harnesses = {"claude"};
  failing.status_error = CliError(err::Internal{"无法定位 home 目录"});
  auto e = run_update(failing.deps());
  ASSERT_FALSE(e);
  EXPECT_TRUE(e.error().is<err::Internal>());
}

// Replaces one callback after deps(); the reason it gives is appended to the Internal message.
TEST(Update, UnlocatableProgramIsInternal) {
  World w;
  auto d = w.deps();
  d.executable_path = []() -> std::expected<std::string, std::string> { return std::unexpected("gone"); };
  auto r = run_update(d);
  ASSERT_FALSE(r);
  const auto* internal = r.error().get<err::Internal>();
  ASSERT_NE(internal, nullptr) << display_text(r.error());
  EXPECT_EQ(internal->message, "无法定位当前可执行文件路径: gone");
}

}  // namespace
}  // namespace brx::update
