// brx update through the binary: a copy of the program placed in a package
// manager's layout, fake package managers and a fake upgraded program on PATH.
#include "command_rows.hpp"
#include "support/files.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace brx::e2e;

// The package managers of these rows are shell scripts, which a Windows program cannot run
// (wine starts a Unix program detached, without its pipes): update_windows_test.cpp has
// the Windows rows.
constexpr const char* kScriptedManagers = "the package managers here are shell scripts in POSIX process groups";

// A package manager's layout under a temporary root (Homebrew unless told): the real program copied into the
// Cellar (a link would resolve back to the build tree), fake tools in bin/.
class Layout {
 public:
  explicit Layout(const fs::path& install = "Cellar/brx/0.1.20/bin/brx") : root_(env_.home() / "brew") {
    exe_ = root_ / install;
    fs::create_directories(exe_.parent_path());
    fs::copy_file(program_under_test(), exe_);
    fs::create_directories(tools());
    env_.set("PATH", tools().string() + ":/usr/bin:/bin");
  }
  fs::path tools() const { return env_.home() / "tools"; }
  // The folder brx update runs from.
  const fs::path& home() const { return env_.home(); }
  void set_path(const std::string& path) { env_.set("PATH", path); }
  fs::path upgraded() const { return root_ / "opt" / "brx" / "bin" / "brx"; }
  fs::path log() const { return env_.home() / "calls.log"; }

  // brew records its arguments, then behaves as given.
  void brew(const std::string& behaviour) {
    brx::test::put_script(tools() / "brew", "echo \"brew $*\" >> '" + log().string() + "'\n" + behaviour);
  }
  // Any package manager: records its name and arguments, then behaves as given.
  void tool(const std::string& name, const std::string& behaviour) {
    brx::test::put_script(tools() / name, "echo \"" + name + " $*\" >> '" + log().string() + "'\n" + behaviour);
  }
  void new_program(const std::string& behaviour) {
    brx::test::put_script(upgraded(), "echo \"new $*\" >> '" + log().string() + "'\n" + behaviour);
  }

  // The copy's brx update; a brx that hung would be ended by the harness, and the case fail, well before the
  // default deadline.
  RunResult run(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> args{"update"};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = env_.run_program(exe_, args);
    EXPECT_EQ(r.term_signal, 0) << r.err;
    return r;
  }

 private:
  BrxEnv env_;
  fs::path root_;
  fs::path exe_;
};

TEST(UpdateE2e, UnknownInstallPrintsTheReinstallCommands) {
  run_rows({
      {.args = {"update"},
       .token = std::nullopt,
       .out =
           R"({"channel":"unknown","attempted":false,"updated":false,"cli":"0.1.20","remediation":{"commands":)"
           R"(["brew install borealix/tap/brx","scoop bucket add brx https://github.com/borealix/scoop-bucket",)"
           R"("scoop install brx","pipx install brx-quant-cli","uv tool install brx-quant-cli"],"howTo":)"
           R"("本机没能从当前 brx 路径识别出受支持的 Homebrew、Scoop、uv tool 或 pipx 安装，跳过自更新。可用下面任一公开渠道重新安装："},)"
           R"("skills":{"checked_targets":[],"evaluated":true,"stale":[],"refresh_offered":false}})"
           "\n"},
      {.args = {"update", "--pretty"},
       .token = std::nullopt,
       .out = std::nullopt,
       .out_starts = "{\n  \"channel\": \"unknown\",\n"},
  });
}

TEST(UpdateE2e, BrewUpgradeAndSelfCheck) {
  if (under_wine()) GTEST_SKIP() << kScriptedManagers;
  struct Case {
    const char* name;
    std::string brew;
    std::optional<std::string> new_program;
    int exit_code;
    std::string out;
    std::string log;
  } cases[] = {
      {"new version", "echo upgraded; echo noise >&2\n",
       "[ \"$1\" = --version ] && echo '{\"cli\":\"0.1.21\",\"contract\":\"2.16\"}'\n", 0,
       R"({"channel":"brew","attempted":true,"updated":true,"cli":"0.1.20","cli_after":"0.1.21",)"
       R"("skills":{"checked_targets":[],"evaluated":true,"stale":[],"refresh_offered":false}})"
       "\n",
       "brew upgrade brx\nnew --version\n"},
      {"same version", "", "echo '{\"cli\":\"0.1.20\",\"contract\":\"2.15\"}'\n", 0,
       R"({"channel":"brew","attempted":true,"updated":false,"cli":"0.1.20","cli_after":"0.1.20",)"
       R"("skills":{"checked_targets":[],"evaluated":true,"stale":[],"refresh_offered":false}})"
       "\n",
       "brew upgrade brx\nnew --version\n"},
      {"self-check fails", "", "echo '{\"cli\":\"0.1.21\",\"contract\":\"2.16\"}'; exit 1\n", 0,
       R"({"channel":"brew","attempted":true,"updated":null,"cli":"0.1.20","skills":{"checked_targets":[],)"
       R"("evaluated":false,"skip_reason":"升级后无法确认磁盘上的新版本号（--version 自检失败），跳过技能新鲜度核对；)"
       R"(重跑 `brx update` 或手动跑 `brx skills status` 确认","stale":[],"refresh_offered":false}})"
       "\n",
       "brew upgrade brx\nnew --version\n"},
      {"upgraded program missing", "", std::nullopt, 0,
       R"({"channel":"brew","attempted":true,"updated":null,"cli":"0.1.20","skills":{"checked_targets":[],)"
       R"("evaluated":false,"skip_reason":"升级后无法确认磁盘上的新版本号（--version 自检失败），跳过技能新鲜度核对；)"
       R"(重跑 `brx update` 或手动跑 `brx skills status` 确认","stale":[],"refresh_offered":false}})"
       "\n",
       "brew upgrade brx\n"},
      {"brew fails", "echo ignored; echo ' Error: no tap ' >&2; exit 1\n", std::nullopt, 5, "", "brew upgrade brx\n"},
  };
  for (const auto& c : cases) {
    Layout layout;
    layout.brew(c.brew);
    if (c.new_program) layout.new_program(*c.new_program);
    const auto r = layout.run();
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(brx::test::file_text(layout.log()), c.log) << c.name;
    if (c.exit_code == 0) {
      EXPECT_EQ(r.err, "") << c.name;
    }
  }
}

// pipx and uv upgrade in place: the self-check runs the very program that was
// started, which here is the real one and reports its own version.
TEST(UpdateE2e, InPlaceChannelsCheckTheSameProgram) {
  if (under_wine()) GTEST_SKIP() << kScriptedManagers;
  struct Case {
    const char* install;
    const char* tool;
    std::string channel;
    std::string log;
  } cases[] = {
      {"pipx/venvs/brx-quant-cli/bin/brx", "pipx", "pipx", "pipx upgrade brx-quant-cli\n"},
      {"uv/tools/brx-quant-cli/bin/brx", "uv", "uv", "uv tool upgrade brx-quant-cli\n"},
  };
  for (const auto& c : cases) {
    Layout layout(c.install);
    layout.tool(c.tool, "");
    const auto r = layout.run();
    EXPECT_EQ(r.exit_code, 0) << c.channel << ": " << r.err;
    EXPECT_EQ(r.out, R"({"channel":")" + c.channel +
                         R"(","attempted":true,"updated":false,"cli":"0.1.20","cli_after":"0.1.20",)"
                         R"("skills":{"checked_targets":[],"evaluated":true,"stale":[],"refresh_offered":false}})"
                         "\n");
    EXPECT_EQ(brx::test::file_text(layout.log()), c.log);
  }
}

// A package manager that gives its reason on standard output alone is quoted from there.
TEST(UpdateE2e, FailedUpgradeIsASubprocessErrorLine) {
  if (under_wine()) GTEST_SKIP() << kScriptedManagers;
  struct Case {
    const char* name;
    std::optional<std::string> brew;
    std::string message;
  } cases[] = {
      {"non-zero exit", "echo ignored; echo ' Error: no tap ' >&2; exit 1\n",
       "`brew upgrade brx` 退出码 1：Error: no tap"},
      {"its reason on standard output", "echo ' Error: no tap '; echo ' ' >&2; exit 1\n",
       "`brew upgrade brx` 退出码 1：Error: no tap"},
      {"not on PATH", std::nullopt, "无法执行 `brew upgrade brx`：No such file or directory"},
  };
  for (const auto& c : cases) {
    Layout layout;
    if (c.brew) layout.brew(*c.brew);
    const auto r = layout.run();
    EXPECT_EQ(r.exit_code, 5) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    const auto line = nlohmann::json::parse(r.err, nullptr, false);
    ASSERT_TRUE(line.is_object()) << r.err;
    const auto& e = line["error"];
    EXPECT_EQ(e["kind"], "subprocess") << r.err;
    EXPECT_EQ(e["action"], "retry_later");
    EXPECT_EQ(e["retryable"], true);
    EXPECT_EQ(e["message"], c.message);
    EXPECT_EQ(e["remediation"]["howTo"],
              "`brx update` 执行的 brew 命令没成功。重跑一次通常安全（这步没有幂等顾虑，不是业务写）；若持续失败，"
              "直接手动跑 `brew upgrade brx`看完整报错，或参考 README 重装。");
  }
}

// A pipx planted in the folder brx update runs from (a cloned repository, say), and in a
// folder under it, runs through no entry of PATH that names a folder by that one: an empty
// entry (a trailing ":" too), "." or "bin". The package manager on an entry named from the
// root runs; with none there, brx could not start one.
TEST(UpdateE2e, NoEntryOfPathNamedByTheCurrentFolderRunsAProgram) {
  if (under_wine()) GTEST_SKIP() << kScriptedManagers;
  const struct {
    std::string path;  // "{tools}" is the folder of the real stand-in
    bool runs;
  } cases[] = {
      {"/usr/bin:/bin:", false},
      {".:{tools}:/usr/bin:/bin", true},
      {"bin:{tools}:/usr/bin:/bin", true},
      {":{tools}:/usr/bin:/bin", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A pipx of the system's would be looked for there first, and it is no stand-in.
    if (!c.runs && (fs::exists("/usr/bin/pipx") || fs::exists("/bin/pipx"))) continue;
    Layout layout("pipx/venvs/brx-quant-cli/bin/brx");
    layout.tool("pipx", "");
    const fs::path mark = layout.home() / "planted.log";
    for (const fs::path& planted : {layout.home() / "pipx", layout.home() / "bin" / "pipx"}) {
      fs::create_directories(planted.parent_path());
      brx::test::put_script(planted, "echo \"" + planted.string() + " $*\" >> '" + mark.string() + "'\n");
    }
    std::string path = c.path;
    if (const auto at = path.find("{tools}"); at != std::string::npos) path.replace(at, 7, layout.tools().string());
    layout.set_path(path);
    const auto r = layout.run();
    EXPECT_FALSE(fs::exists(mark)) << brx::test::file_text(mark);
    if (c.runs) {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(brx::test::file_text(layout.log()), "pipx upgrade brx-quant-cli\n");
    } else {
      EXPECT_EQ(r.exit_code, 5);
      EXPECT_NE(r.err.find("无法执行 `pipx upgrade brx-quant-cli`：No such file or directory"), std::string::npos)
          << r.err;
    }
  }
}

// The package manager, and the upgraded program asked its version, look their own names up
// again ("#!/usr/bin/env" here) in the PATH they are given: it holds only the folders named
// from the root, so a program of that name planted in the folder brx update runs from, or in
// a folder under it, runs through no empty entry, "." or "bin" there either.
TEST(UpdateE2e, TheProgramsBrxStartsAreGivenOnlyTheFoldersOfPathNamedFromTheRoot) {
  if (under_wine()) GTEST_SKIP() << kScriptedManagers;
  const std::string kShell = "brx-test-shell";
  const char* const paths[] = {".:{tools}:/usr/bin:/bin", ":{tools}:/usr/bin:/bin", "bin:{tools}:/usr/bin:/bin",
                               ".::bin:{tools}:/usr/bin:/bin:"};
  for (const std::string path_form : paths) {
    SCOPED_TRACE(path_form);
    Layout layout;
    const fs::path mark = layout.home() / "planted.log";
    const fs::path seen = layout.home() / "path.log";
    for (const fs::path& planted : {layout.home() / kShell, layout.home() / "bin" / kShell}) {
      fs::create_directories(planted.parent_path());
      brx::test::put_script(planted, "echo \"" + planted.string() + " $*\" >> '" + mark.string() + "'\n");
    }
    brx::test::put_script(layout.tools() / kShell, "exec /bin/sh \"$@\"\n");
    // Each records its name, its arguments and its PATH, then behaves as given.
    const auto put = [&](const fs::path& file, const std::string& name, const std::string& behaviour) {
      fs::create_directories(file.parent_path());
      brx::test::put_file(file, "#!/usr/bin/env " + kShell + "\necho \"" + name + " $*\" >> '" +
                                    layout.log().string() + "'\necho \"$PATH\" >> '" + seen.string() + "'\n" +
                                    behaviour);
      fs::permissions(file, fs::perms::owner_all);
    };
    put(layout.tools() / "brew", "brew", "");
    put(layout.upgraded(), "new", "echo '{\"cli\":\"0.1.21\",\"contract\":\"2.16\"}'\n");
    std::string path = path_form;
    path.replace(path.find("{tools}"), 7, layout.tools().string());
    layout.set_path(path);
    const auto r = layout.run();
    EXPECT_FALSE(fs::exists(mark)) << brx::test::file_text(mark);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, R"({"channel":"brew","attempted":true,"updated":true,"cli":"0.1.20","cli_after":"0.1.21",)"
                     R"("skills":{"checked_targets":[],"evaluated":true,"stale":[],"refresh_offered":false}})"
                     "\n");
    EXPECT_EQ(brx::test::file_text(layout.log()), "brew upgrade brx\nnew --version\n");
    const std::string kept = layout.tools().string() + ":/usr/bin:/bin\n";
    EXPECT_EQ(brx::test::file_text(seen), kept + kept);
  }
}

// A package manager that leaves a process behind holding its output pipes, as a
// daemon or a stray background job would: brx takes what was written and goes on
// shortly after the package manager itself has exited.
TEST(UpdateE2e, AProcessLeftBehindByThePackageManagerDoesNotHoldTheUpdate) {
  if (under_wine()) GTEST_SKIP() << kScriptedManagers;
  Layout layout("pipx/venvs/brx-quant-cli/bin/brx");
  const fs::path group_file = layout.tools() / "group";
  layout.tool("pipx", "echo $$ > '" + group_file.string() + "'\n(sleep 3600) &\necho upgraded\nexit 0\n");
  const auto started = std::chrono::steady_clock::now();
  const auto r = layout.run();
  const auto took = std::chrono::steady_clock::now() - started;
  // pipx led its own process group; what it left behind is still in it.
  if (const int group = std::atoi(brx::test::file_text(group_file).c_str()); group > 1) ::kill(-group, SIGKILL);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, R"({"channel":"pipx","attempted":true,"updated":false,"cli":"0.1.20","cli_after":"0.1.20",)"
                   R"("skills":{"checked_targets":[],"evaluated":true,"stale":[],"refresh_offered":false}})"
                   "\n");
  EXPECT_LT(took, std::chrono::seconds(30));
}

}  // namespace
