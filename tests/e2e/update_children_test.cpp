// The children of brx update, run the way a person runs brx at a terminal: brx
// leads a session whose controlling terminal is a pseudo-terminal we hold, a copy of
// the program sits in a Homebrew layout, and a fake brew on PATH behaves as each case
// needs. Every wait is for something the programs do (a file a child writes, a text
// on the terminal, a process ending), within a bound far above what it takes.
#include "brx_process.hpp"
#include "support/process_group.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

namespace fs = std::filesystem;
using brx::e2e::BrxEnv;
using Clock = std::chrono::steady_clock;

// How long a test waits at most for what must come; brx's own deadline is ten minutes.
constexpr auto kBound = std::chrono::seconds(60);
constexpr auto kTick = std::chrono::milliseconds(10);

std::string read_whole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file's text once a line has been written to it; none when none came.
std::optional<std::string> wait_for_line(const fs::path& p) {
  for (const auto until = Clock::now() + kBound; Clock::now() < until; std::this_thread::sleep_for(kTick)) {
    if (std::string text = read_whole(p); text.ends_with('\n')) return text;
  }
  return std::nullopt;
}

// The master side of a pseudo-terminal; the program under test opens the other side by name.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    if (const char* name = ::ptsname(master_)) name_ = name;
  }
  ~Pty() {
    if (master_ >= 0) ::close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return !name_.empty(); }
  const std::string& name() const { return name_; }
  // The terminal's foreground process group, as its other side sees it.
  pid_t foreground() const { return ::tcgetpgrp(master_); }
  void type(std::string_view text) const {
    ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Reads what the terminal shows until the text has appeared.
  bool shows(std::string_view text) {
    for (const auto until = Clock::now() + kBound; Clock::now() < until;) {
      if (seen_.find(text) != std::string::npos) return true;
      pollfd fd{master_, POLLIN, 0};
      char buf[4096];
      // Before the other side is open, and after it is closed, a read fails at once.
      if (::poll(&fd, 1, 100) <= 0 || (fd.revents & POLLIN) == 0) {
        std::this_thread::sleep_for(kTick);
        continue;
      }
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) seen_.append(buf, static_cast<std::size_t>(n));
    }
    return false;
  }
  const std::string& seen() const { return seen_; }

 private:
  int master_ = -1;
  std::string name_;
  std::string seen_;
};

// A Homebrew layout under a temporary home: the real program copied into the Cellar
// (a link would resolve back to the build tree), a fake brew and the upgraded program
// as scripts, and only those tools before the system's on PATH. The fake brew writes
// its process id, which is its group's, to file("group") first. Whatever a failed
// case leaves running (brx, the brew's group) is ended with it.
class Update {
 public:
  Update() : root_(env_.home() / "brew") {
    exe_ = root_ / "Cellar/brx/0.1.20/bin/brx";
    fs::create_directories(exe_.parent_path());
    fs::copy_file(BRX_BINARY, exe_);
    fs::create_directories(tools());
    env_.set("PATH", tools().string() + ":/usr/bin:/bin");
    new_program("[ \"$1\" = --version ] && echo '{\"cli\":\"0.1.20\",\"contract\":\"2.15\"}'\n");
  }
  ~Update() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    const int leader = std::atoi(read_whole(file("group")).c_str());
    if (leader > 1 && brx::test::live_members(leader) > 0) ::kill(-leader, SIGKILL);
  }
  Update(const Update&) = delete;
  Update& operator=(const Update&) = delete;

  BrxEnv& env() { return env_; }
  fs::path file(const std::string& name) const { return env_.home() / name; }
  fs::path tools() const { return env_.home() / "tools"; }
  void brew(const std::string& body) const {
    script(tools() / "brew", "echo $$ > '" + file("group").string() + "'\n" + body);
  }
  // The fake brew's process group, once it has written it.
  std::optional<int> group() const {
    const auto line = wait_for_line(file("group"));
    return line ? std::optional<int>(std::atoi(line->c_str())) : std::nullopt;
  }
  void new_program(const std::string& body) const { script(root_ / "opt/brx/bin/brx", body); }

  // brx update at the terminal; standard error is the terminal too unless given.
  pid_t start(const Pty& pty, BrxEnv::Session session = {}) {
    session.terminal = pty.name();
    session.out = file("out");
    pid_ = env_.start_in_session({"update"}, session, exe_);
    return pid_;
  }
  // brx's wait status once it has ended; none when it did not end within the bound.
  std::optional<int> wait_for_end() {
    for (const auto until = Clock::now() + kBound; Clock::now() < until; std::this_thread::sleep_for(kTick)) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
    }
    return std::nullopt;
  }
  std::string out() const { return read_whole(file("out")); }
  // The message of the one error line brx wrote to the file.
  std::string error_message(const fs::path& err) const {
    const auto line = nlohmann::json::parse(read_whole(err), nullptr, false);
    if (!line.is_object() || !line["error"].is_object() || !line["error"]["message"].is_string()) {
      return "no error line: " + read_whole(err);
    }
    return line["error"]["message"].get<std::string>();
  }

 private:
  static void script(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
  }

  BrxEnv env_;
  fs::path root_;
  fs::path exe_;
  pid_t pid_ = -1;
};

// A package manager asks for a password at the terminal: while it runs its group has
// the terminal, so it reads what is typed; then brx has it back and reads the answer
// to its own question.
TEST(UpdateChildrenAtATerminal, APackageManagerReadsTheTerminalAndBrxHasItBackAfter) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Update update;
  // A stale book, so that brx asks its own question after the children.
  const fs::path home = update.env().home();
  fs::create_directories(home / ".claude");
  ASSERT_EQ(update.env().run({"skills", "install", "--target", "claude"}).exit_code, 0);
  std::ofstream(home / ".claude/skills/brx-guide/.brx-install.json")
      << R"({"cli":"0.1.19","contract":"2.15","book":"guide"})";
  update.brew("read -r line < /dev/tty\necho \"$line\" > '" + update.file("answer").string() + "'\n");

  const pid_t pid = update.start(pty);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(update.group());  // about to read
  pty.type("hunter2\n");
  EXPECT_EQ(wait_for_line(update.file("answer")), "hunter2\n");

  ASSERT_TRUE(pty.shows("1 个技能副本落后于当前二进制版本，现在刷新吗？[y/N] ")) << pty.seen();
  EXPECT_EQ(pty.foreground(), pid);  // brx leads its session, so its group's number is its own
  pty.type("n\n");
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

// A child that stops, on a read or a setting of a terminal it was not given or on a
// stop of its own, is ended with its group at once, not waited on until the deadline.
// It is given the terminal only when brx's input is it and brx has its foreground.
struct StopCase {
  const char* name;
  bool background;
  const char* in;
  std::string does;
  std::string signal;  // empty: not the program itself but a process it started stops
};

void check_stop(const StopCase& c) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Update update;
  update.brew("echo 'Password:' >&2\n" + c.does);
  ASSERT_GT(update.start(pty, {.err = update.file("err"), .in = c.in, .background = c.background}), 0);
  const auto status = update.wait_for_end();
  const auto group = update.group();
  ASSERT_TRUE(group);
  EXPECT_TRUE(brx::test::group_ends(*group));
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFEXITED(*status)) << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 5);
  const std::string why = c.signal.empty() ? "启动的进程被暂停" : "被信号 " + c.signal + " 暂停";
  EXPECT_EQ(update.error_message(update.file("err")), "`brew upgrade brx` " + why + "，已终止：Password:");
}

TEST(UpdateChildrenAtATerminal, AChildThatStopsFailsAtOnce) {
  const StopCase cases[] = {
      {"stops itself, as on Ctrl-Z", false, "", "kill -TSTP $$\n", "SIGTSTP"},
      {"reads the terminal of a brx in the background", true, "", "read -r line < /dev/tty\n", "SIGTTIN"},
      {"sets the terminal of a brx in the background", true, "", "stty sane < /dev/tty\n", "SIGTTOU"},
      {"reads the terminal when brx's input is not it", false, "/dev/null", "read -r line < /dev/tty\n", "SIGTTIN"},
      // A process the package manager starts and waits for, as `sudo` asking for a
      // password; xargs waits on it as a program does. A read from the background stops
      // the reader's whole group, the package manager with it.
      {"a process it started reads the terminal when brx's input is not it", false, "/dev/null",
       "echo | xargs sh -c 'read -r line < /dev/tty'\n", "SIGTTIN"},
      // A stop of that process alone: only a look through the group finds it.
      {"a process it started stops alone", false, "", "echo | xargs sh -c 'kill -STOP $$'\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    check_stop(c);
  }
}

// Children start with every signal at its default action and none blocked, whatever
// brx itself set: brx ignores SIGPIPE, and a pipeline's writer must still end quietly
// when its reader is done.
TEST(UpdateChildrenAtATerminal, ChildrenStartWithDefaultSignalSettings) {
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
  ASSERT_GT(update.start(pty, {.err = update.file("err")}), 0);
  const auto status = update.wait_for_end();
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFEXITED(*status)) << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0) << read_whole(update.file("err"));
  EXPECT_EQ(read_whole(update.file("err")), "");
  EXPECT_TRUE(update.out().starts_with(R"({"channel":"brew","attempted":true,"updated":false,)")) << update.out();
}

// Interrupted while a child runs, brx ends the child's whole group, with SIGKILL when
// it ignores SIGTERM, before it ends by that very signal itself.
void check_interrupt(int sig) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Update update;
  // What it starts in the background inherits the ignored signals.
  update.brew("trap '' TERM HUP INT\n(sleep 3600) &\necho > '" + update.file("ready").string() + "'\nsleep 3600\n");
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
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    check_interrupt(sig);
  }
}

// A child killed by a signal is reported with that signal's name.
TEST(UpdateChildrenAtATerminal, AChildKilledByASignalIsNamed) {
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
