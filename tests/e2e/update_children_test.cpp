// The children of brx update, run the way a person runs brx at a terminal: brx
// leads a session whose controlling terminal is a pseudo-terminal we hold, a copy of
// the program sits in a Homebrew layout, and a fake brew on PATH behaves as each case
// needs. Every wait is for something the programs do (a file a child writes, a text
// on the terminal, a process ending), within a bound far above what it takes.
#include "brx_process.hpp"
#include "support/files.hpp"
#include "support/process_group.hpp"
#include "support/pty.hpp"
#include "support/wait.hpp"

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brx::e2e::BrxEnv;
using brx::test::file_text;
using brx::test::put_script;
using brx::test::Pty;

// The file's text once a line has been written to it; none when none came.
std::optional<std::string> wait_for_line(const fs::path& p) {
  std::string text;
  if (!brx::test::eventually([&] { return (text = file_text(p)).ends_with('\n'); })) return std::nullopt;
  return text;
}

// The number of the process's parent; 0 when it cannot be told.
pid_t parent_of(pid_t pid) {
  const std::string stat = brx::test::read_proc_file("/proc/" + std::to_string(pid) + "/stat");
  const auto paren = stat.rfind(')');  // the name before it may hold anything
  return paren == std::string::npos || paren + 4 >= stat.size() ? 0 : std::atoi(stat.c_str() + paren + 4);
}

// A Homebrew layout under a temporary home: the real program copied into the Cellar
// (a link would resolve back to the build tree), a fake brew and the upgraded program
// as scripts, and only those tools before the system's on PATH. The fake brew writes
// its process id, which is its group's, to file("group") first. Whatever a failed
// case leaves running (brx, the brew's group, a brew that left its group while brx
// has not reaped it) is ended with it.
class Update {
 public:
  Update() : root_(env_.home() / "brew") {
    exe_ = root_ / "Cellar/brx/0.1.20/bin/brx";
    fs::create_directories(exe_.parent_path());
    fs::copy_file(brx::e2e::program_under_test(), exe_);
    fs::create_directories(tools());
    env_.set("PATH", tools().string() + ":/usr/bin:/bin");
    new_program("[ \"$1\" = --version ] && echo '{\"cli\":\"0.1.20\",\"contract\":\"2.15\"}'\n");
  }
  ~Update() {
    const int leader = std::atoi(file_text(file("group")).c_str());
    if (pid_ > 0) {
      // Its number is brx's until brx reaps it.
      if (leader > 1 && parent_of(leader) == pid_) ::kill(leader, SIGKILL);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (leader > 1 && brx::test::live_members(leader) > 0) ::kill(-leader, SIGKILL);
  }
  Update(const Update&) = delete;
  Update& operator=(const Update&) = delete;

  BrxEnv& env() { return env_; }
  fs::path file(const std::string& name) const { return env_.home() / name; }
  fs::path tools() const { return env_.home() / "tools"; }
  void brew(const std::string& body) const {
    put_script(tools() / "brew", "echo $$ > '" + file("group").string() + "'\n" + body);
  }
  // The fake brew's process group, once it has written it.
  std::optional<int> group() const {
    const auto line = wait_for_line(file("group"));
    return line ? std::optional<int>(std::atoi(line->c_str())) : std::nullopt;
  }
  void new_program(const std::string& body) const { put_script(root_ / "opt/brx/bin/brx", body); }

  // brx update at the terminal; standard error is the terminal too unless given.
  pid_t start(const Pty& pty, BrxEnv::Session session = {}) {
    session.terminal = pty.name();
    session.out = file("out");
    pid_ = env_.start_in_session({"update"}, session, exe_);
    return pid_;
  }
  // brx update as the job of a stand-in shell that leads the session instead, stops brx
  // once the terminal is lent, takes the terminal and continues brx in the background,
  // then does `then` (tests/programs/stand_in_shell.cpp); standard error is file("err").
  pid_t start_as_job(const Pty& pty, const std::string& then) {
    const BrxEnv::Session session{.terminal = pty.name(), .out = file("out"), .err = file("err")};
    pid_ = env_.start_in_session({file("report").string(), then, exe_.string(), "update"}, session,
                                 BRX_STAND_IN_SHELL);
    return pid_;
  }
  // brx's wait status once it has ended; none when it did not end within the bound.
  std::optional<int> wait_for_end() {
    int status = 0;
    if (!brx::test::eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; })) return std::nullopt;
    pid_ = -1;
    return status;
  }
  std::string out() const { return file_text(file("out")); }
  // The message of the one error line brx wrote to the file.
  std::string error_message(const fs::path& err) const {
    const auto line = nlohmann::json::parse(file_text(err), nullptr, false);
    if (!line.is_object() || !line["error"].is_object() || !line["error"]["message"].is_string()) {
      return "no error line: " + file_text(err);
    }
    return line["error"]["message"].get<std::string>();
  }

 private:
  BrxEnv env_;
  fs::path root_;
  fs::path exe_;
  pid_t pid_ = -1;
};

// What these rows check is POSIX's alone: a session and its controlling terminal, job
// control, process groups and their signals, and package managers that are shell scripts.
constexpr const char* kPosixChildren = "a pseudo-terminal, process groups and signals of shell-script package managers";

// A package manager asks for a password at the terminal: while it runs its group has
// the terminal, so it reads what is typed; then brx has it back and reads the answer
// to its own question.
TEST(UpdateChildrenAtATerminal, APackageManagerReadsTheTerminalAndBrxHasItBackAfter) {
  if (brx::e2e::under_wine()) GTEST_SKIP() << kPosixChildren;
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Update update;
  // A stale book, so that brx asks its own question after the children.
  const fs::path home = update.env().home();
  fs::create_directories(home / ".claude");
  ASSERT_EQ(update.env().run({"skills", "install", "--target", "claude"}).exit_code, 0);
  brx::test::put_file(home / ".claude/skills/brx-guide/.brx-install.json",
                      R"({"cli":"0.1.19","contract":"2.15","book":"guide"})");
  update.brew("read -r line < /dev/tty\necho \"$line\" > '" + update.file("answer").string() + "'\n");

  const pid_t pid = update.start(pty);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(update.group());  // about to read
  ASSERT_TRUE(pty.type("hunter2\n"));
  EXPECT_EQ(wait_for_line(update.file("answer")), "hunter2\n");

  ASSERT_TRUE(pty.shows("1 个技能副本落后于当前二进制版本，现在刷新吗？[y/N] ")) << pty.seen();
  EXPECT_EQ(pty.foreground(), pid);  // brx leads its session, so its group's number is its own
  ASSERT_TRUE(pty.type("n\n"));
  const auto status = update.wait_for_end();
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFEXITED(*status)) << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_EQ(update.out(),
            R"({"channel":"brew","attempted":true,"updated":false,"cli":"0.1.20","cli_after":"0.1.20","skills":)"
            R"({"checked_targets":["claude"],"evaluated":true,"stale":[{"target":"claude","book":"guide","path":")" +
                (home / ".claude/skills/brx-guide").string() +
                R"(","installed_cli":"0.1.19","installed_contract":"2.15"}],"refresh_offered":true,)"
                R"("refresh_accepted":false}})"
                "\n");
}

// A child that stops, on a read or a setting of a terminal it was not given, on a stop
// of its own or on Ctrl-Z, is ended with its group at once, not waited on until the
// deadline; ended as an interrupt ends it, so that a package manager may release its
// locks first. It is given the terminal only when brx's input is it and brx has its
// foreground.
struct StopCase {
  const char* name;
  bool background;
  const char* in;
  std::string does;
  std::string signal;  // empty: not the program itself but a process it started stops
  std::string typed{};  // at the terminal, once the package manager has written file("ready")
  // What it writes as it ends: a shell names the signal that ended the program it waited for.
  std::string last_words{};
  // It has started a member of its group that cleans up for a while on SIGTERM, with
  // none of our pipes, as a download it left running: the member has the grace too.
  bool member_cleans_up = false;
  // The package manager's shell acts on SIGTERM before it ends; false once it has
  // made way for a program of its own.
  bool shell_acts_on_term = true;
};

// The member of the group that cleans up; it writes file("log") as it goes. The package
// manager goes on once the member's trap is set: a SIGTERM before it would end it at once.
std::string member_that_cleans_up() {
  return "( trap 'echo TERM >> \"$HOME/log\"; sleep 1; echo cleaned >> \"$HOME/log\"; exit 0' TERM\n"
         "  : > \"$HOME/trap-set\"; while :; do sleep 0.05; done ) > /dev/null 2>&1 < /dev/null &\n"
         "while [ ! -e \"$HOME/trap-set\" ]; do sleep 0.01; done\n";
}

void check_stop(const StopCase& c) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Update update;
  update.brew("trap \"echo > '" + update.file("term").string() + "'; exit 1\" TERM\necho 'Password:' >&2\n" +
              (c.member_cleans_up ? member_that_cleans_up() : "") + c.does);
  ASSERT_GT(update.start(pty, {.err = update.file("err"), .in = c.in, .background = c.background}), 0);
  if (!c.typed.empty()) {
    ASSERT_TRUE(wait_for_line(update.file("ready")));
    ASSERT_TRUE(pty.type(c.typed));
  }
  const auto status = update.wait_for_end();
  const auto group = update.group();
  ASSERT_TRUE(group);
  EXPECT_TRUE(brx::test::group_ends(*group));
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFEXITED(*status)) << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 5);
  if (c.shell_acts_on_term) {
    EXPECT_EQ(file_text(update.file("term")), "\n") << "the package manager had no SIGTERM to act on";
  }
  if (c.member_cleans_up) {
    EXPECT_EQ(file_text(update.file("log")), "TERM\ncleaned\n") << "the member was killed before it was done";
  }
  const std::string why = c.signal.empty() ? "启动的进程被暂停" : "被信号 " + c.signal + " 暂停";
  EXPECT_EQ(update.error_message(update.file("err")), "`brew upgrade brx` " + why + "，已终止：Password:" + c.last_words);
}

TEST(UpdateChildrenAtATerminal, AChildThatStopsFailsAtOnce) {
  if (brx::e2e::under_wine()) GTEST_SKIP() << kPosixChildren;
  const StopCase cases[] = {
      {"stops itself, as on Ctrl-Z", false, "", "kill -TSTP $$\n", "SIGTSTP"},
      {"is stopped by Ctrl-Z at the terminal", false, "", "echo > \"$HOME/ready\"\nread -r line < /dev/tty\n", "SIGTSTP",
       "\x1a"},
      {"is stopped by Ctrl-Z with a member that cleans up on SIGTERM", false, "",
       "echo > \"$HOME/ready\"\nread -r line < /dev/tty\n", "SIGTSTP", "\x1a", "", true},
      // Its end is reported only once its last thread has ended: SIGKILL, after the grace.
      {"is stopped by Ctrl-Z, a program whose first thread has ended and that ignores SIGTERM", false, "",
       std::string("exec '") + BRX_GROUP_MEMBER + "' thread \"$HOME/ready\"\n", "SIGTSTP", "\x1a", "", false, false},
      {"reads the terminal of a brx in the background", true, "", "read -r line < /dev/tty\n", "SIGTTIN"},
      {"sets the terminal of a brx in the background", true, "", "stty sane < /dev/tty\n", "SIGTTOU", "", "\nTerminated"},
      {"reads the terminal when brx's input is not it", false, "/dev/null", "read -r line < /dev/tty\n", "SIGTTIN"},
      // A process the package manager starts and waits for, as `sudo` asking for a
      // password; xargs waits on it as a program does. A read from the background stops
      // the reader's whole group, the package manager with it.
      {"a process it started reads the terminal when brx's input is not it", false, "/dev/null",
       "echo | xargs sh -c 'read -r line < /dev/tty'\n", "SIGTTIN", "", "\nTerminated"},
      // A stop of that process alone: only a look through the group finds it.
      {"a process it started stops alone", false, "", "echo | xargs sh -c 'kill -STOP $$'\n", "", "", "\nTerminated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    check_stop(c);
  }
}

// A package manager that moves itself into brx's own group leaves its group empty: brx
// takes the terminal back at once, so that Ctrl-C typed then reaches brx, whether the
// package manager stopped (typed during the grace) or runs on; one that stopped is ended
// by its number once the grace is over.
TEST(UpdateChildrenAtATerminal, APackageManagerThatJoinsBrxsGroupIsEndedAndTheTerminalComesBack) {
  if (brx::e2e::under_wine()) GTEST_SKIP() << kPosixChildren;
  const struct {
    const char* name;
    const char* then;
    bool interrupted;
  } cases[] = {
      {"it stops and the grace runs out", " stop", false},
      {"it stops and Ctrl-C comes during the grace", " stop", true},
      {"it runs on and Ctrl-C comes", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    Update update;
    update.brew(std::string("exec '") + BRX_GROUP_MEMBER + "' join \"$HOME/ready\"" + c.then + "\n");
    const pid_t pid = update.start(pty, {.err = update.file("err")});
    ASSERT_GT(pid, 0);
    const auto leader = update.group();
    ASSERT_TRUE(leader);
    ASSERT_TRUE(wait_for_line(update.file("ready")));
    // brx leads its session, so its group's number is its own.
    EXPECT_TRUE(brx::test::eventually([&] { return pty.foreground() == pid; })) << "lent to an empty group still";
    if (c.interrupted) {
      ASSERT_TRUE(pty.type("\x03"));
    }
    const auto status = update.wait_for_end();
    ASSERT_TRUE(status);
    if (c.interrupted) {
      ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
      EXPECT_EQ(WTERMSIG(*status), SIGINT);
    } else {
      ASSERT_TRUE(WIFEXITED(*status)) << *status;
      EXPECT_EQ(WEXITSTATUS(*status), 5);
      EXPECT_EQ(update.error_message(update.file("err")), "`brew upgrade brx` 被信号 SIGSTOP 暂停，已终止：");
    }
    EXPECT_TRUE(brx::test::eventually([&] { return !brx::test::runs("/proc/" + std::to_string(*leader)); }));
  }
}

// A shell took the terminal from brx while brx was stopped, and sent brx on in the
// background: the shell keeps it, settings and all, when the package manager ends as
// when an interrupt ends brx, for brx takes back only a terminal that is still lent or
// its own.
TEST(UpdateChildrenAtATerminal, AShellThatTookTheTerminalKeepsIt) {
  if (brx::e2e::under_wine()) GTEST_SKIP() << kPosixChildren;
  const struct {
    const char* name;
    const char* then;  // what the shell does once brx runs in the background
    const char* report;
  } cases[] = {
      {"the package manager ends", "go", "exit 0; the terminal is the shell's, as the shell set it\n"},
      {"brx is interrupted", "-15", "signal 15; the terminal is the shell's, as the shell set it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    Update update;
    update.brew("until [ -e '" + update.file("go").string() + "' ]; do sleep 0.01; done\n");
    ASSERT_GT(update.start_as_job(pty, c.then == std::string("go") ? update.file("go").string() : c.then), 0);
    const auto status = update.wait_for_end();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status)) << *status;
    ASSERT_EQ(WEXITSTATUS(*status), 0) << file_text(update.file("err"));
    EXPECT_EQ(file_text(update.file("report")), c.report) << file_text(update.file("err"));
  }
}

// A package manager leaves a process that left its group by `setsid` holding the pipes:
// the terminal comes back to brx as soon as the group is empty, not once the linger is
// over, so that Ctrl-C typed meanwhile reaches brx. The process says, while brx still
// reads the pipes, that brx had the terminal back.
TEST(UpdateChildrenAtATerminal, TheTerminalComesBackOnceTheGroupIsEmpty) {
  if (brx::e2e::under_wine()) GTEST_SKIP() << kPosixChildren;
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Update update;
  update.brew(std::string("setsid '") + BRX_GROUP_MEMBER + "' relay /dev/null $$ $PPID &\nexit 3\n");
  const pid_t pid = update.start(pty, {.err = update.file("err")});
  ASSERT_GT(pid, 0);
  const auto status = update.wait_for_end();
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFEXITED(*status)) << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 5);
  EXPECT_EQ(update.error_message(update.file("err")), "`brew upgrade brx` 退出码 3：the terminal is back");
}

// Children start with every signal at its default action and none blocked, whatever
// brx itself set: brx ignores SIGPIPE, and a pipeline's writer must still end quietly
// when its reader is done. And whatever brx was started with, it reads their exit
// status: with SIGCHLD ignored the system would reap them for nobody to wait on.
TEST(UpdateChildrenAtATerminal, ChildrenStartWithDefaultSignalSettings) {
  if (brx::e2e::under_wine()) GTEST_SKIP() << kPosixChildren;
  const struct {
    const char* name;
    std::vector<int> ignored;
  } cases[] = {
      {"as brx sets them", {}},
      {"brx started with SIGCHLD ignored", {SIGCHLD}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    Update update;
    const std::string yes_err = update.file("yes.err").string();
    update.brew("yes 2> '" + yes_err + "' | head -n 1 > /dev/null\n" +
                "if [ -s '" + yes_err + "' ]; then cat '" + yes_err + "' >&2; exit 1; fi\n" +
                "ign=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/self/status)\n"
                "blk=$(sed -n 's/^SigBlk:[[:space:]]*//p' /proc/self/status)\n"
                // The C library keeps its own two signals (32 and 33) ignored in every child it starts.
                "if [ $(( 0x$ign & ~0x180000000 )) -ne 0 ] || [ $(( 0x$blk )) -ne 0 ]; then\n"
                "  echo \"ignored $ign, blocked $blk\" >&2; exit 1\n"
                "fi\n");
    ASSERT_GT(update.start(pty, {.err = update.file("err"), .ignored = c.ignored}), 0);
    const auto status = update.wait_for_end();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0) << file_text(update.file("err"));
    EXPECT_EQ(file_text(update.file("err")), "");
    EXPECT_TRUE(update.out().starts_with(R"({"channel":"brew","attempted":true,"updated":false,)")) << update.out();
  }
}

// Interrupted while a child runs, brx ends the child's whole group, with SIGKILL when
// what is left of it ignores SIGTERM once the grace is over, before it ends by that very
// signal itself.
void check_interrupt(int sig, const std::string& does) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Update update;
  update.brew(does + "echo > '" + update.file("ready").string() + "'\nsleep 3600\n");
  const pid_t pid = update.start(pty, {.err = update.file("err")});
  ASSERT_GT(pid, 0);
  const auto group = update.group();
  ASSERT_TRUE(group);
  ASSERT_TRUE(wait_for_line(update.file("ready")));
  ASSERT_EQ(::kill(pid, sig), 0);
  const auto status = update.wait_for_end();
  EXPECT_TRUE(brx::test::group_ends(*group));
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
  EXPECT_EQ(WTERMSIG(*status), sig);
}

TEST(UpdateChildrenAtATerminal, AnInterruptEndsAChildThatIgnoresSigterm) {
  if (brx::e2e::under_wine()) GTEST_SKIP() << kPosixChildren;
  // What it starts in the background inherits the ignored signals.
  const std::string ignores_all = "trap '' TERM HUP INT\n(sleep 3600) &\n";
  const struct {
    int sig;
    std::string does;
  } cases[] = {
      {SIGINT, ignores_all},
      {SIGTERM, ignores_all},
      {SIGHUP, ignores_all},
      // The package manager ends on SIGTERM; a member it started outlives it.
      {SIGINT, "(trap '' TERM HUP INT; exec sleep 3600) < /dev/null > /dev/null 2>&1 &\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sig);
    SCOPED_TRACE(c.does);
    check_interrupt(c.sig, c.does);
  }
}

// A package manager may turn the terminal's echo off, as a password prompt does, and
// not turn it on again; however the run ends, the terminal comes back to its user
// with the settings it was lent with.
TEST(UpdateChildrenAtATerminal, TheTerminalComesBackWithItsSettings) {
  if (brx::e2e::under_wine()) GTEST_SKIP() << kPosixChildren;
  const struct {
    const char* name;
    std::string then;  // once echo is off
    int interrupt;     // sent to brx then; 0: none
    int exit_code;     // of brx when not interrupted
  } cases[] = {
      {"the child exits", "exit 0\n", 0, 0},
      {"the child stops", "kill -TSTP $$\n", 0, 5},
      {"brx is interrupted", "sleep 3600\n", SIGINT, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    // Held open, so the terminal and its settings outlive brx's session.
    ASSERT_GE(pty.other_side(), 0);
    ASSERT_TRUE(pty.echoes());
    Update update;
    update.brew("stty -echo < /dev/tty && echo > \"$HOME/ready\"\n" + c.then);
    const pid_t pid = update.start(pty, {.err = update.file("err")});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_line(update.file("ready")));
    if (c.interrupt != 0) {
      ASSERT_EQ(::kill(pid, c.interrupt), 0);
    }
    const auto status = update.wait_for_end();
    ASSERT_TRUE(status);
    if (c.interrupt != 0) {
      ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
      EXPECT_EQ(WTERMSIG(*status), c.interrupt);
    } else {
      ASSERT_TRUE(WIFEXITED(*status)) << *status;
      EXPECT_EQ(WEXITSTATUS(*status), c.exit_code) << file_text(update.file("err"));
    }
    EXPECT_TRUE(pty.echoes());
  }
}

// A child killed by a signal is reported with that signal's name.
TEST(UpdateChildrenAtATerminal, AChildKilledByASignalIsNamed) {
  if (brx::e2e::under_wine()) GTEST_SKIP() << kPosixChildren;
  for (const std::string signal : {"SIGKILL", "SIGUSR1"}) {
    SCOPED_TRACE(signal);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    Update update;
    update.brew("echo 'Downloading...' >&2\nkill -" + signal.substr(3) + " $$\n");
    ASSERT_GT(update.start(pty, {.err = update.file("err")}), 0);
    const auto status = update.wait_for_end();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 5);
    EXPECT_EQ(update.error_message(update.file("err")),
              "`brew upgrade brx` 退出码 被信号终止 " + signal + "：Downloading...");
  }
}

}  // namespace
