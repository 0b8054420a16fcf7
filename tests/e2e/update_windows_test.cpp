// brx update of a Windows install, through brx.exe under wine: a copy of the program at
// a Scoop or a pipx path in the test's home, and fake package managers first on the
// search path: the test build's Windows program playing pipx (BRX_E2E_WINDOWS_FAKE_PIPX,
// tests/programs/windows/fake_pipx.cpp: it does the steps of the file beside it named
// as itself with ".steps") and a scoop.cmd that cmd.exe runs, as Scoop's own shim is.
// Only the Windows program runs these (the Linux build leaves the Windows* suites out).
#include "support/files.hpp"
#include "support/wait.hpp"
#include "wine_console.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace brx::e2e;
using brx::test::file_text;
using brx::test::put_file;

constexpr const char* kWindowsForm = "the form a Windows program has";

const std::string kNothingStale = R"("skills":{"checked_targets":[],"evaluated":true,"stale":[],"refresh_offered":false}})";

fs::path fake_program() {
  const char* path = std::getenv("BRX_E2E_WINDOWS_FAKE_PIPX");
  return path == nullptr ? fs::path() : fs::path(path);
}

// A Windows install in the home, its package managers in a tools folder (the one named,
// which may hold what cmd acts on) that wine puts first on the search path.
class Install {
 public:
  Install(BrxEnv& env, const fs::path& install, const std::string& tools = "tools")
      : env_(env), exe_(env.home() / install), tools_(env.home() / tools) {
    fs::create_directories(exe_.parent_path());
    fs::copy_file(program_under_test(), exe_);
    fs::create_directories(tools_);
    env_.set("WINEPATH", env_.shown_path(tools_));
  }
  const fs::path& exe() const { return exe_; }
  const fs::path& tools() const { return tools_; }
  // The fake as tools/<name>.exe (or at the path), doing the steps.
  void fake(const std::string& name, const std::string& steps) const { fake_at(tools_ / (name + ".exe"), steps); }
  static void fake_at(const fs::path& exe, const std::string& steps) {
    fs::create_directories(exe.parent_path());
    fs::copy_file(fake_program(), exe, fs::copy_options::overwrite_existing);
    fs::path steps_file = exe;
    put_file(steps_file.replace_extension(".steps"), steps);
  }
  // tools/scoop.cmd: logs how it was called in tools/calls.log, then does the rest.
  void scoop(const std::string& rest) const {
    put_file(tools_ / "scoop.cmd", "@echo off\r\necho scoop %*>>\"%~dp0calls.log\"\r\n" + rest);
  }
  std::string calls() const { return file_text(tools_ / "calls.log"); }
  RunResult run() const { return env_.run_program(exe_, {"update"}); }

 private:
  BrxEnv& env_;
  fs::path exe_;
  fs::path tools_;
};

const fs::path kScoopInstall = "scoop/apps/brx/0.1.20/brx.exe";
const fs::path kPipxInstall = "pipx/venvs/brx-quant-cli/Scripts/brx.exe";

// Scoop's update puts the new version where `current` leads; the self-check runs that
// program. pipx upgrades in place, so the program that was started checks itself. A
// scoop.cmd in a folder whose name cmd would act on (&, parentheses, ^, a quote) runs
// as a whole, with its arguments as brx gives them.
TEST(WindowsUpdate, AScoopOrPipxInstallUpgradesThroughItsPackageManager) {
  if (!under_wine()) GTEST_SKIP() << kWindowsForm;
  const struct {
    const char* name;
    fs::path install;
    const char* tools;
    std::string out;
  } cases[] = {
      {"scoop", kScoopInstall, "tools",
       R"({"channel":"scoop","attempted":true,"updated":true,"cli":"0.1.20","cli_after":"0.1.21",)" + kNothingStale +
           "\n"},
      {"scoop in a folder cmd would act on", kScoopInstall, "a b&c (d) ^e 'f'",
       R"({"channel":"scoop","attempted":true,"updated":true,"cli":"0.1.20","cli_after":"0.1.21",)" + kNothingStale +
           "\n"},
      {"pipx", kPipxInstall, "tools",
       R"({"channel":"pipx","attempted":true,"updated":false,"cli":"0.1.20","cli_after":"0.1.20",)" + kNothingStale +
           "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BrxEnv env;
    const Install install(env, c.install, c.tools);
    install.scoop("echo Updating 'brx' (version: 0.1.21)\r\necho noise 1>&2\r\n");
    install.fake("pipx", "args\nout upgraded package brx-quant-cli\nerr noise\n");
    // What Scoop's `current` leads to after the update: the new version.
    Install::fake_at(env.home() / "scoop/apps/brx/current/brx.exe", "version 0.1.21 2.16\n");
    const RunResult r = install.run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
    if (c.install == kScoopInstall) {
      EXPECT_EQ(install.calls(), "scoop update brx\r\n");
    } else {
      EXPECT_EQ(file_text(install.tools() / "pipx.args"), std::string("upgrade\0brx-quant-cli\0", 22));
    }
  }
}

// Scoop's shim calls where and pwsh by bare name, which cmd.exe looks for in its current
// folder first: the folder brx runs from (a cloned repository, say) holds programs of those
// names, and none of them runs. The update goes on as ever. (wine's cmd does not honour
// NoDefaultCurrentDirectoryInExePath; the folder brx starts the shim in shows here.)
TEST(WindowsUpdate, NothingInTheFolderBrxRunsFromRuns) {
  if (!under_wine()) GTEST_SKIP() << kWindowsForm;
  BrxEnv env;
  const Install install(env, kScoopInstall);
  const std::vector<std::string> planted = {"where", "pwsh", "powershell"};
  for (const auto& name : planted) Install::fake_at(env.home() / (name + ".exe"), "args\nout planted\n");
  install.scoop("where /q pwsh.exe\r\npwsh -noprofile -c exit\r\npowershell -noprofile -c exit\r\n"
                "echo Updating 'brx' (version: 0.1.21)\r\nexit /b 0\r\n");
  Install::fake_at(env.home() / "scoop/apps/brx/current/brx.exe", "version 0.1.21 2.16\n");
  const RunResult r = install.run();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, R"({"channel":"scoop","attempted":true,"updated":true,"cli":"0.1.20","cli_after":"0.1.21",)" +
                       kNothingStale + "\n");
  EXPECT_EQ(install.calls(), "scoop update brx\r\n");
  for (const auto& name : planted) EXPECT_FALSE(fs::exists(env.home() / (name + ".args"))) << name << " ran";
}

// The package manager (pipx, or scoop.cmd through cmd.exe) and the program Scoop's `current`
// leads to, asked its version, look their own names up in a Path of the folders named from
// the root alone: what brx's search path names by a current folder or drive (".", "bin", an
// empty entry, "C:tools", "\tools") is not theirs to look in.
TEST(WindowsUpdate, TheProgramsBrxStartsAreGivenOnlyTheFoldersOfPathNamedFromTheRoot) {
  if (!under_wine()) GTEST_SKIP() << kWindowsForm;
  const std::string relative = ";.;bin;;C:tools;\\tools";
  for (const fs::path& installed : {kScoopInstall, kPipxInstall}) {
    SCOPED_TRACE(installed.string());
    BrxEnv env;
    const Install install(env, installed);
    const std::string tools = env.shown_path(install.tools());
    env.set("WINEPATH", tools + relative);
    // The Path brx itself is given, wine's own folders after those.
    Install::fake_at(env.home() / "probe.exe", "env Path\n");
    const std::string given = env.run_program(env.home() / "probe.exe", {}).out;
    ASSERT_TRUE(given.starts_with("Path=" + tools + relative + ";")) << given;
    std::string kept = given;
    kept.erase(5 + tools.size(), relative.size());
    install.scoop(">>\"%~dp0path.log\" echo Path=%PATH%\r\n");
    install.fake("pipx", "env-file Path\n");
    const fs::path after = env.home() / "scoop/apps/brx/current/brx.exe";
    Install::fake_at(after, "env-file Path\nversion 0.1.21 2.16\n");
    const RunResult r = install.run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (installed == kScoopInstall) {
      EXPECT_EQ(file_text(install.tools() / "path.log"), kept.substr(0, kept.size() - 1) + "\r\n");
      EXPECT_EQ(file_text(fs::path(after).replace_extension(".env")), kept);
    } else {
      EXPECT_EQ(file_text(install.tools() / "pipx.env"), kept);
    }
  }
}

// A package manager that fails, or none on the search path, fails the update as a
// subprocess error whose message names the command and gives the end of its standard
// error (of its standard output when that holds nothing, as Scoop's does: it writes its
// reasons there once redirected), or the system's reason it could not start. So does Scoop passing over a brx that
// runs, as brx update itself does, with exit 0 (so that the person runs `scoop update brx`
// in a terminal, and no self-check reads the old version as the latest). On a Chinese
// system (wine's system locale follows LC_ALL) pipx writes its reason in the ANSI code page,
// 936, beside lines it passes on in UTF-8, and the error line gives each line as text, as
// it does the tail of one long UTF-8 line kept from inside a character. Scoop, with no
// console to share, writes in the OEM code page: 850 on a French system, whose ANSI one
// is 1252.
TEST(WindowsUpdate, AFailingOrMissingPackageManagerIsASubprocessErrorLine) {
  if (!under_wine()) GTEST_SKIP() << kWindowsForm;
  const struct {
    const char* name;
    fs::path install;
    std::string tool;
    std::string manager;  // its command, as brx names it
    std::string steps;    // of the fake that plays the tool
    std::string scoop;
    std::string message;  // the whole, or its start when it ends in "：" (the system's reason follows)
    const char* locale = nullptr;
  } cases[] = {
      {"pipx exits with 3", kPipxInstall, "pipx", "pipx upgrade brx-quant-cli", "out partial\nerr  Error: no venv \nexit 3\n",
       "", "`pipx upgrade brx-quant-cli` 退出码 3：Error: no venv"},
      {"scoop.cmd exits with 1", kScoopInstall, "scoop", "scoop update brx", "",
       "echo  Error: no bucket>&2\r\nexit /b 1\r\n", "`scoop update brx` 退出码 1：Error: no bucket"},
      {"scoop.cmd gives its reason on standard output", kScoopInstall, "scoop", "scoop update brx", "",
       "echo ERROR Hash check failed!\r\nexit /b 1\r\n", "`scoop update brx` 退出码 1：ERROR Hash check failed!"},
      {"no pipx", kPipxInstall, "pipx", "pipx upgrade brx-quant-cli", "", "", "无法执行 `pipx upgrade brx-quant-cli`："},
      {"no scoop", kScoopInstall, "scoop", "scoop update brx", "", "", "无法执行 `scoop update brx`："},
      {"scoop.cmd skips the running brx", kScoopInstall, "scoop", "scoop update brx", "",
       "echo Updating 'brx' (0.1.20 -^> 0.1.21)\r\n"
       "echo ERROR The following instances of \"brx\" are still running. Close them and try again.\r\n"
       "echo Running process detected, skip updating. 1>&2\r\nexit /b 0\r\n",
       "`scoop update brx` 没有更新：Scoop 不更新正在运行的 brx，而 `brx update` 本身就在运行；请在终端里直接运行 "
       "`scoop update brx`：ERROR The following instances of \"brx\" are still running. Close them and try again. "
       "Running process detected, skip updating."},
      {"pipx's reason in GBK", kPipxInstall, "pipx", "pipx upgrade brx-quant-cli",
       "err \xD5\xD2\xB2\xBB\xB5\xBD C:\\Users\\\xD5\xC5\xC8\xFD\nexit 1\n", "",
       "`pipx upgrade brx-quant-cli` 退出码 1：找不到 C:\\Users\\张三", "zh_CN.UTF-8"},
      {"pipx's UTF-8 line, then GBK", kPipxInstall, "pipx", "pipx upgrade brx-quant-cli",
       "err 路径 C:\\Users\\张三\nerr \xD5\xD2\xB2\xBB\xB5\xBD\nexit 1\n", "",
       "`pipx upgrade brx-quant-cli` 退出码 1：路径 C:\\Users\\张三\n找不到", "zh_CN.UTF-8"},
      {"the tail of a long UTF-8 line", kPipxInstall, "pipx", "pipx upgrade brx-quant-cli",
       "err x" + brx::test::repeat("中", 30000) + "END!\nexit 1\n", "",
       "`pipx upgrade brx-quant-cli` 退出码 1：…" + brx::test::repeat("中", 665) + "END!", "zh_CN.UTF-8"},
      {"scoop without a console", kScoopInstall, "scoop", "scoop update brx", "err Jos\x82\nexit 1\n", "",
       "`scoop update brx` 退出码 1：José", "fr_FR.UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BrxEnv env;
    if (c.locale != nullptr) env.set("LC_ALL", c.locale);
    const Install install(env, c.install);
    if (!c.steps.empty()) install.fake(c.tool, c.steps);
    if (!c.scoop.empty()) install.scoop(c.scoop);
    const RunResult r = install.run();
    EXPECT_EQ(r.exit_code, 5) << r.err;
    EXPECT_EQ(r.out, "");
    const auto line = nlohmann::json::parse(r.err, nullptr, false);
    ASSERT_TRUE(line.is_object()) << r.err;
    const auto& e = line["error"];
    EXPECT_EQ(e["kind"], "subprocess") << r.err;
    EXPECT_EQ(e["action"], "retry_later");
    EXPECT_EQ(e["retryable"], true);
    ASSERT_TRUE(e["message"].is_string()) << r.err;
    const std::string message = e["message"];
    if (c.message.ends_with("：")) {
      EXPECT_TRUE(message.starts_with(c.message)) << message;
      EXPECT_GT(message.size(), c.message.size()) << "no reason given";
    } else {
      EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(message.find("被信号终止"), std::string::npos) << message;
    EXPECT_EQ(e["remediation"]["howTo"], "`brx update` 执行的 " + c.tool +
                                             " 命令没成功。重跑一次通常安全（这步没有幂等顾虑，不是业务写）；若持续失败，"
                                             "直接手动跑 `" + c.manager + "`看完整报错，或参考 README 重装。");
  }
}

// Scoop that gives up on brx (no manifest for it) prints an ERROR line on standard output
// and exits with 0 all the same: unless the program where `current` leads gives a version
// that moved, the update failed, and says why: with the same version after it, with none
// there, or with one that fails. A version that moved is an upgrade, whatever else Scoop
// printed.
TEST(WindowsUpdate, ScoopsErrorLineWithoutAChangedVersionIsAFailedUpgrade) {
  if (!under_wine()) GTEST_SKIP() << kWindowsForm;
  const std::string no_manifest = "`scoop update brx` 没有更新：ERROR No manifest available for 'brx'.";
  const struct {
    const char* name;
    std::optional<std::string> after;  // the steps of the program Scoop's `current` leads to; none: no program
    int exit_code;
    std::string out;
    std::string message;
  } cases[] = {
      {"the same version", "version 0.1.20 2.15\n", 5, "", no_manifest},
      {"no program after it", std::nullopt, 5, "", no_manifest},
      {"a program that fails", "version 0.1.21 2.16\nexit 1\n", 5, "", no_manifest},
      {"a new version", "version 0.1.21 2.16\n", 0,
       R"({"channel":"scoop","attempted":true,"updated":true,"cli":"0.1.20","cli_after":"0.1.21",)" + kNothingStale +
           "\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BrxEnv env;
    const Install install(env, kScoopInstall);
    install.scoop("echo ERROR No manifest available for 'brx'.\r\nexit /b 0\r\n");
    if (c.after) Install::fake_at(env.home() / "scoop/apps/brx/current/brx.exe", *c.after);
    const RunResult r = install.run();
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(install.calls(), "scoop update brx\r\n");
    if (c.message.empty()) {
      EXPECT_EQ(r.err, "");
      continue;
    }
    const auto line = nlohmann::json::parse(r.err, nullptr, false);
    ASSERT_TRUE(line.is_object()) << r.err;
    EXPECT_EQ(line["error"]["kind"], "subprocess") << r.err;
    EXPECT_EQ(line["error"]["message"], c.message);
  }
}

// At a console, pipx (Python) still writes in the ANSI code page, not in the console's: on
// a French system a console at 850 and an ANSI code page of 1252, in which "Jos\xE9" is
// "José". (The console's terminal would show brx's line in the locale, which this machine
// lacks: it goes to a file.)
TEST(WindowsUpdate, PipxAtAConsoleIsReadInTheAnsiCodePage) {
  if (!under_wine()) GTEST_SKIP() << kWindowsForm;
  BrxEnv env;
  env.set("LC_ALL", "fr_FR.UTF-8");
  const Install install(env, kPipxInstall);
  install.fake("pipx", "console at the console\nerr Jos\xE9\nexit 1\n");
  brx::test::Pty pty;
  ASSERT_TRUE(pty.ok());
  const pid_t pid = env.start_in_session(
      {"update"}, {.terminal = pty.name(), .out = pty.name(), .err = env.home() / "err"}, install.exe());
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_TRUE(brx::test::eventually([&] {
    (void)pty.shows("");
    return ::waitpid(pid, &status, WNOHANG) == pid;
  }));
  EXPECT_TRUE(pty.shows("at the console")) << "no console shared: " << pty.seen();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  const auto line = nlohmann::json::parse(file_text(env.home() / "err"), nullptr, false);
  ASSERT_TRUE(line.is_object()) << file_text(env.home() / "err");
  EXPECT_EQ(line["error"]["message"], "`pipx upgrade brx-quant-cli` 退出码 1：José");
}

// Ctrl-C (wine delivers it to the console control handler when its process gets SIGINT)
// while the package manager runs: brx asks the job's group to end, gives every process of
// the job the grace and terminates what is left. A process the package manager started,
// which ignores Ctrl-C and would write its file after 6 s, never gets there.
TEST(WindowsUpdate, CtrlCEndsThePackageManagersJob) {
  if (!under_wine()) GTEST_SKIP() << kWindowsForm;
  BrxEnv env;
  const Install install(env, kPipxInstall);
  install.fake("pipx", "member late 6000\nargs\nhang\n");
  const int out = ::open((env.home() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(out, 0);
  ASSERT_GE(in, 0);
  const pid_t pid = env.start({"update"}, in, out, install.exe());
  ::close(out);
  ::close(in);
  ASSERT_GT(pid, 0);
  // The member runs once the package manager has written its arguments.
  ASSERT_TRUE(brx::test::eventually([&] { return fs::exists(install.tools() / "pipx.args"); }));
  const auto member_started = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_TRUE(brx::test::eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
  EXPECT_LT(std::chrono::steady_clock::now() - member_started, std::chrono::seconds(6)) << "brx waited for the member";
  EXPECT_EQ(file_text(env.home() / "out"), "");
  std::this_thread::sleep_until(member_started + std::chrono::seconds(8));
  EXPECT_FALSE(fs::exists(install.tools() / "pipx-late.done")) << "the job's member ran on after brx";
}

// At a console, the package manager shares it; once it has ended, brx asks its own
// question about a stale book there, and the answer no leaves the book as it is.
TEST(WindowsUpdate, TheRefreshIsAskedAtTheConsoleAfterThePackageManager) {
  if (!under_wine()) GTEST_SKIP() << kWindowsForm;
  AtAConsole console;
  BrxEnv& env = console.env();
  const Install install(env, kPipxInstall);
  install.fake("pipx", "console upgrading at the console\nout upgraded\n");
  const fs::path home = env.home();
  fs::create_directories(home / ".claude");
  ASSERT_EQ(env.run({"skills", "install", "--target", "claude"}).exit_code, 0);
  const fs::path marker = home / ".claude/skills/brx-guide/.brx-install.json";
  put_file(marker, R"({"cli":"0.1.19","contract":"2.15","book":"guide"})");
  ASSERT_TRUE(console.start({"update"}, install.exe()));
  ASSERT_TRUE(console.shows_text("upgrading at the console")) << console.pty().seen();
  // The console shows no blank at a line's end.
  ASSERT_TRUE(console.shows_text("upgrading at the console1 个技能副本落后于当前二进制版本，现在刷新吗？[y/N]"))
      << console.pty().seen();
  ASSERT_TRUE(console.pty().type("n\r"));
  EXPECT_EQ(console.exit_code(), 0);
  const std::string book = env.shown_path(home / ".claude/skills/brx-guide", Via::profile);
  std::string shown_book;
  for (const char ch : book) shown_book += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
  EXPECT_TRUE(console.shows_text(
      R"({"channel":"pipx","attempted":true,"updated":false,"cli":"0.1.20","cli_after":"0.1.20","skills":)"
      R"({"checked_targets":["claude"],"evaluated":true,"stale":[{"target":"claude","book":"guide","path":")" +
      shown_book + R"(","installed_cli":"0.1.19","installed_contract":"2.15"}],"refresh_offered":true,)"
                   R"("refresh_accepted":false}})"))
      << console.pty().seen();
  EXPECT_EQ(file_text(marker), R"({"cli":"0.1.19","contract":"2.15","book":"guide"})");
}

}  // namespace
