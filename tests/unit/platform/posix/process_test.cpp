// The child-process runner the self-update relies on.
#include "platform/process.hpp"

#include "support/files.hpp"
#include "support/process_group.hpp"
#include "support/test_env.hpp"
#include "support/wait.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace brx::platform {
namespace {

TEST(RunProgram, ArgumentsReachTheProgramLiterally) {
  auto r = run_program("printf", {"%s|", "a b", "$(echo x)", "; rm -rf /", "*"});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(r->out, "a b|$(echo x)|; rm -rf /|*|");
  EXPECT_EQ(r->err, "");
  EXPECT_FALSE(r->out_truncated);
}

TEST(RunProgram, DrainsBothStreamsAndKeepsTheTailOfEach) {
  // Well beyond a pipe's buffer on both streams, so reading one at a time would hang.
  auto r = run_program("sh", {"-c", "head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2; exit 3"});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_FALSE(r->timed_out);
  EXPECT_EQ(r->out.size(), RunLimits{}.keep_bytes);
  EXPECT_EQ(r->err.size(), RunLimits{}.keep_bytes);
  EXPECT_TRUE(r->out_truncated);
  EXPECT_TRUE(r->err_truncated);

  // What is kept is the end, byte for byte; output within the limit is kept whole.
  auto counted = run_program("sh", {"-c", "seq 1 100000; echo last >&2"}, {.keep_bytes = 13});
  ASSERT_TRUE(counted) << counted.error();
  EXPECT_EQ(counted->out, "99999\n100000\n");
  EXPECT_TRUE(counted->out_truncated);
  EXPECT_EQ(counted->err, "last\n");
  EXPECT_FALSE(counted->err_truncated);
}

// Ends a process group the test learnt of, should a run have left it behind.
void end_group(const std::string& pid_text) {
  if (const int group = std::atoi(pid_text.c_str()); group > 1) ::kill(-group, SIGKILL);
}

// A package manager that leaves a background process holding our pipes: the run
// ends a short while after the program itself has, with what it had printed.
TEST(RunProgram, AProcessLeftBehindDoesNotHoldTheRun) {
  const auto started = std::chrono::steady_clock::now();
  auto r = run_program("sh", {"-c", "echo $$; (sleep 3600) & echo gone >&2; exit 0"});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(r) << r.error();
  end_group(r->out);
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_FALSE(r->timed_out);
  EXPECT_EQ(r->err, "gone\n");
  EXPECT_LT(took, std::chrono::minutes(1));
}

// Processes still running (a zombie waits only for its reaper) that were started
// with this variable in their environment, as everything a run starts is.
std::vector<pid_t> live_marked(const std::string& mark) {
  const std::string marker = "BRX_TEST_MARK=" + mark;
  std::vector<pid_t> live;
  std::error_code ec;  // a process may end while the folder is read
  for (auto it = std::filesystem::directory_iterator("/proc", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string environ_text = test::read_proc_file(it->path() / "environ");
    bool marked = false;
    for (std::size_t at = 0; !marked && at < environ_text.size();) {
      const std::size_t end = std::min(environ_text.find('\0', at), environ_text.size());
      marked = std::string_view(environ_text).substr(at, end - at) == marker;
      at = end + 1;
    }
    if (!marked) continue;
    if (test::runs(it->path())) live.push_back(std::atoi(name.c_str()));
  }
  return live;
}

// A mark no other run of the test carries.
std::string new_mark() {
  static int runs = 0;
  return std::to_string(::getpid()) + "-" + std::to_string(runs++);
}

// The environment of a run's scripts: $LOG, a path in a folder of the test's own, $MEMBER,
// the program of hard members, and a mark that everything the run starts carries.
struct RunEnv {
  brx::test::TestEnv env;
  const std::string mark = new_mark();
  const std::string log = (env.root() / "log").string();
  RunEnv() {
    env.set("BRX_TEST_MARK", mark);
    env.set("LOG", log);
    env.set("MEMBER", BRX_GROUP_MEMBER);
  }
};

// Ends the process whose number a script wrote to the file, should it be there: one
// that left the group is none of the run's to end.
void end_outsider(const std::filesystem::path& pid_file) {
  if (const int pid = std::atoi(test::read_proc_file(pid_file.string()).c_str()); pid > 1) ::kill(pid, SIGKILL);
}

// Whether nothing started with the mark is left running, once what was signalled has
// had a moment to die (the ones our child left may still be dying); what is left is
// killed.
bool none_left(const std::string& mark) {
  std::vector<pid_t> left = live_marked(mark);
  for (int i = 0; i < 200 && !left.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    left = live_marked(mark);
  }
  for (const pid_t pid : left) ::kill(pid, SIGKILL);
  return left.empty();
}

// The wait status of a child of the test once it has ended; -1 when it has not within
// the bound, and was then killed, with the group it leads, should it lead one (a group
// numbered so is its alone while it is not reaped).
int status_of(pid_t child) {
  int status = 0;
  if (child <= 0) return -1;
  if (test::eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; })) return status;
  ::kill(-child, SIGKILL);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -1;
}

// Runs the body in a child of the test that leads a process group of its own, so that a
// program that moves itself into its parent's group joins the child's, never the test's.
// The child's wait status (-1: it did not end).
int in_own_group(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::_exit(::setpgid(0, 0) == 0 ? body() : 125);
  }
  return status_of(pid);
}

// Past its deadline, or once the program has stopped, the whole group is ended: by
// SIGKILL when SIGTERM is ignored, and only after the grace for a member that cleans up
// on SIGTERM without our pipes, or that ignores SIGTERM and outlives the leader. The
// group is over as soon as no process of it is left, whatever holds the pipes. How far
// the script got on a loaded machine is not asserted, only what the run guarantees: it
// ended without an exit code, nothing it started is left running, and whatever it
// printed came whole.
TEST(RunProgram, AnEndedGroupHasItsGraceUntilItIsEmpty) {
  using std::chrono::milliseconds;
  // $LOG: a file the member that cleans up writes when done; $LOG.outside: the number of
  // a process that left the group.
  const std::string outsider_holds_the_pipes =
      "setsid sh -c 'echo $$ > \"$LOG.outside\"; unset BRX_TEST_MARK; exec sleep 3600' & "
      "while [ ! -s \"$LOG.outside\" ]; do sleep 0.01; done; echo partial >&2; ";
  const struct {
    std::string script;
    milliseconds deadline;
    milliseconds grace;
    bool stops = false;      // the program stops itself: ended at once, not at the deadline
    bool cleans_up = false;  // writes $LOG, and only within the grace
    bool over_soon = false;  // over long before the grace has passed
  } cases[] = {
      {"echo partial >&2; (sleep 3600) & sleep 3600", milliseconds(300), milliseconds(300)},
      {"trap '' TERM; echo partial >&2; (sleep 3600) & sleep 3600", milliseconds(300), milliseconds(300)},
      // The leader goes on once the member's trap is set: a TERM before it would end it at once.
      {"(trap 'sleep 0.2; echo cleaned > \"$LOG\"; exit 0' TERM; : > \"$LOG.set\"; while :; do sleep 0.05; done) "
       "< /dev/null > /dev/null 2>&1 & while [ ! -e \"$LOG.set\" ]; do sleep 0.01; done; echo partial >&2; sleep 3600",
       std::chrono::seconds(1), std::chrono::seconds(30), false, true},
      {"(trap '' TERM; exec sleep 3600) < /dev/null > /dev/null 2>&1 & echo partial >&2; sleep 3600", milliseconds(300),
       milliseconds(300)},
      {outsider_holds_the_pipes + "sleep 3600", milliseconds(300), std::chrono::seconds(30), false, false, true},
      {outsider_holds_the_pipes + "kill -STOP $$", std::chrono::minutes(10), std::chrono::seconds(30), true, false,
       true},
      // A program whose first thread has ended, ignoring SIGTERM: the program itself,
      // and a member of the group.
      {"exec \"$MEMBER\" thread \"$LOG.set\"", milliseconds(300), milliseconds(300)},
      {"\"$MEMBER\" thread \"$LOG.set\" < /dev/null > /dev/null 2>&1 & echo partial >&2; sleep 3600", milliseconds(300),
       milliseconds(300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const RunEnv run;
    const auto started = std::chrono::steady_clock::now();
    auto r = run_program("sh", {"-c", c.script}, {.deadline = c.deadline, .stop_wait = c.grace});
    const auto took = std::chrono::steady_clock::now() - started;
    end_outsider(run.log + ".outside");
    ASSERT_TRUE(r) << r.error();
    if (c.stops) {
      EXPECT_EQ(r->stopped_by, "SIGSTOP");
    } else {
      EXPECT_TRUE(r->timed_out);
    }
    EXPECT_FALSE(r->exit_code.has_value());
    EXPECT_TRUE(r->err.empty() || r->err == "partial\n") << r->err;
    EXPECT_EQ(r->out, "");
    // Every member got the signal.
    EXPECT_TRUE(none_left(run.mark)) << "a process it started runs on";
    if (c.cleans_up) {
      EXPECT_EQ(test::read_proc_file(run.log), "cleaned\n") << "killed before it was done";
    }
    if (c.over_soon) {
      EXPECT_EQ(r->err, "partial\n");
      EXPECT_LT(took, c.deadline + c.grace / 2) << "the grace was waited out for a group already empty";
    }
  }
}

// A leader that moves itself into our group leaves its own empty: nothing of the group
// is left to wait for, yet the leader runs on where the group's signals miss it. It is
// asked to end by its number, and killed by it once the grace is over: its number is
// ours while we have not reaped it. The run then ends as any ended run does.
TEST(RunProgram, ALeaderThatJoinsOurGroupIsEndedByItsNumber) {
  using std::chrono::milliseconds;
  const struct {
    const char* name;
    const char* then;
    RunLimits limits;
    std::function<bool(const ProcessResult&)> ended;
  } cases[] = {
      {"runs past its deadline", "", {.deadline = milliseconds(300), .stop_wait = milliseconds(300)},
       [](const ProcessResult& r) { return r.timed_out; }},
      {"stops", " stop", {.stop_wait = milliseconds(300)},
       [](const ProcessResult& r) { return r.stopped_by == "SIGSTOP"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunEnv run;
    const int status = in_own_group([&] {
      const auto r = run_program("sh", {"-c", std::string("exec \"$MEMBER\" join \"$LOG.set\"") + c.then}, c.limits);
      // It ignores SIGTERM: only SIGKILL ends it.
      return r && c.ended(*r) && r->signal == "SIGKILL" && !r->did_not_end ? 0 : 1;
    });
    EXPECT_TRUE(none_left(run.mark)) << "the leader runs on";
    // -1: the run never ended; 1: it did not end so.
    ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// A stopped process of the group is found wherever it is among our descendants: deep
// below the program, adopted by us once its parent ended, or a child of a thread other
// than its process's first, each of whose children are listed apart. A stopped process
// that has left the group is none of it.
TEST(RunProgram, AStoppedMemberIsFoundAmongOurDescendants) {
  const struct {
    const char* name;
    std::string script;
    bool found;
  } cases[] = {
      {"a grandchild", "sh -c 'sh -c \"kill -STOP \\$\\$\"; :'", true},
      {"an orphan we adopted", "(sh -c 'kill -STOP $$' &); sleep 3600", true},
      {"a child of another thread", "exec \"$MEMBER\" thread-fork \"$LOG.set\"", true},
      {"a process that left the group",
       "setsid sh -c 'echo $$ > \"$LOG.outside\"; kill -STOP $$' & "
       "while [ ! -s \"$LOG.outside\" ]; do sleep 0.01; done; sleep 1",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunEnv run;
    // A stop missed would hold the run until its deadline.
    auto r = run_program("sh", {"-c", c.script},
                         {.deadline = std::chrono::seconds(30), .stop_wait = std::chrono::milliseconds(300)});
    end_outsider(run.log + ".outside");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->stopped_member, c.found);
    EXPECT_FALSE(r->timed_out);
    if (!c.found) {
      EXPECT_EQ(r->exit_code, 0);
    }
    EXPECT_TRUE(none_left(run.mark)) << "a process it started runs on";
  }
}

// How an interrupted run ended, counted from the moment a file the script writes appeared.
struct Interrupted {
  int wait_status = -1;   // of the process that ran it
  long long after_ms = -1;
};

// Runs the script with the grace given in a grandchild of the test whose parent, a
// child subreaper, reaps nothing but it, as some container init processes reap late:
// the group's orphans that end stay zombies. Once "$LOG.<from>" exists and the delay
// has passed, the grandchild is interrupted with SIGINT.
Interrupted interrupt_run(const std::string& script, std::chrono::milliseconds grace, const std::string& from,
                          std::chrono::milliseconds delay) {
  int report[2];
  if (::pipe(report) != 0) return {};
  const pid_t reaper = ::fork();
  if (reaper == 0) {
    ::close(report[0]);
    Interrupted seen;
    const std::string started = std::string(std::getenv("LOG")) + "." + from;
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) {
      const pid_t runner = ::fork();
      if (runner == 0) {
        // A group of its own: a program that moves itself into its parent's group joins it.
        if (::setpgid(0, 0) == 0) (void)run_program("sh", {"-c", script}, {.stop_wait = grace});
        ::_exit(0);
      }
      if (runner > 0 && test::eventually([&] { return std::filesystem::exists(started); })) {
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(delay);
        ::kill(runner, SIGINT);
        ::waitpid(runner, &seen.wait_status, 0);
        seen.after_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
      } else if (runner > 0) {
        ::kill(runner, SIGKILL);
        ::waitpid(runner, nullptr, 0);
      }
    }
    ::_exit(::write(report[1], &seen, sizeof seen) == sizeof seen ? 0 : 1);
  }
  ::close(report[1]);
  Interrupted seen;
  if (reaper > 0 && ::read(report[0], &seen, sizeof seen) != sizeof seen) seen = {};
  ::close(report[0]);
  if (reaper > 0) ::waitpid(reaper, nullptr, 0);
  return seen;
}

// Interrupted, a run ends its group within one grace: the group is over once no process
// of it is live, zombies left to a slow reaper included, and an interrupt during the
// grace of a stop waits for that grace, not one of its own. SIGKILL then ends what
// still runs, the leader by its number should it have left the group, and the run ends
// by the interrupt itself.
TEST(RunProgram, AnInterruptEndsTheGroupWithinOneGrace) {
  using std::chrono::milliseconds;
  const struct {
    const char* name;
    std::string script;  // writes its group's number to $LOG.group
    milliseconds grace;
    const char* from;
    milliseconds delay;
    milliseconds ends_before;  // counted from $LOG.<from>
  } cases[] = {
      {"a member that cleans up, then stays a zombie",
       "echo $$ > \"$LOG.group\"; (trap 'sleep 0.4; exit 0' TERM; : > \"$LOG.set\"; while :; do sleep 0.05; done) "
       "< /dev/null > /dev/null 2>&1 & sleep 3600",
       std::chrono::seconds(30), "set", milliseconds(0), std::chrono::seconds(15)},
      {"during the grace of a stop, a member that ignores SIGTERM and outlives the leader",
       "echo $$ > \"$LOG.group\"; (trap '' TERM; : > \"$LOG.set\"; while :; do sleep 0.05; done) "
       "< /dev/null > /dev/null 2>&1 & while [ ! -e \"$LOG.set\" ]; do sleep 0.01; done; : > \"$LOG.stopping\"; "
       "kill -STOP $$",
       std::chrono::seconds(4), "stopping", std::chrono::seconds(2), milliseconds(5500)},
      {"a member whose first thread has ended, that ignores SIGTERM",
       "echo $$ > \"$LOG.group\"; \"$MEMBER\" thread \"$LOG.set\" < /dev/null > /dev/null 2>&1 & sleep 3600",
       std::chrono::seconds(1), "set", milliseconds(0), std::chrono::seconds(15)},
      // Each process of it lives some 10 ms; whatever lists the group's processes one by
      // one may miss the one alive, never the kernel's count.
      {"a member that ignores SIGTERM and hands itself on by fork and exit",
       "echo $$ > \"$LOG.group\"; \"$MEMBER\" hop \"$LOG.set\" \"$LOG.beats\" < /dev/null > /dev/null 2>&1 & sleep 3600",
       std::chrono::seconds(1), "set", milliseconds(0), std::chrono::seconds(15)},
      // Its group is empty at once; the leader, which ignores SIGTERM, runs on outside it.
      {"a leader that moved itself into our group", "echo $$ > \"$LOG.group\"; exec \"$MEMBER\" join \"$LOG.set\"",
       std::chrono::seconds(1), "set", milliseconds(0), std::chrono::seconds(15)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunEnv run;
    const Interrupted seen = interrupt_run(c.script, c.grace, c.from, c.delay);
    const int group = std::atoi(test::read_proc_file(run.log + ".group").c_str());
    ASSERT_GT(group, 1);
    const bool ended = brx::test::group_ends(group);
    // A member that hands itself on leaves a beat at every hand-over: the beats stop.
    const std::string beats = run.log + ".beats";
    const auto beats_then = test::read_proc_file(beats).size();
    if (std::filesystem::exists(beats)) std::this_thread::sleep_for(milliseconds(300));
    const bool still = test::read_proc_file(beats).size() != beats_then;
    if (!ended || still) ::kill(-group, SIGKILL);
    EXPECT_TRUE(ended) << "a member was left running";
    EXPECT_FALSE(still) << "a member hands itself on still";
    EXPECT_TRUE(none_left(run.mark)) << "a process it started runs on";
    ASSERT_TRUE(WIFSIGNALED(seen.wait_status)) << seen.wait_status;
    EXPECT_EQ(WTERMSIG(seen.wait_status), SIGINT);
    EXPECT_LT(seen.after_ms, c.ends_before.count());
  }
}

// An interrupt however soon after the start ends what the run started: from before the
// program exists until the cleanup knows its group, the interrupt waits. A search path of
// many folders that do not exist, each tried in turn, draws the start out, so that most
// of the moments below fall while the program is being started; the first falls before.
TEST(RunProgram, AnInterruptAtTheStartStillEndsTheGroup) {
  std::string path;
  for (int i = 0; i < 8000; ++i) path += "/brx-no:";
  path += "/usr/bin:/bin";
  for (const int delay_ms : {0, 1, 2, 4, 8, 16, 32}) {
    SCOPED_TRACE(delay_ms);
    const std::string mark = new_mark();
    const pid_t runner = ::fork();
    if (runner == 0) {
      if (::setpgid(0, 0) == 0 && ::setenv("BRX_TEST_MARK", mark.c_str(), 1) == 0 &&
          ::setenv("PATH", path.c_str(), 1) == 0) {
        (void)run_program("sleep", {"3600"});
      }
      ::_exit(0);
    }
    ASSERT_GT(runner, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    ::kill(runner, SIGTERM);
    const int status = status_of(runner);
    EXPECT_TRUE(none_left(mark)) << "the program runs on";
    ASSERT_TRUE(status >= 0 && WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
  }
}

TEST(RunProgram, StandardInputIsEmptyAndSignalsGiveNoExitCode) {
  auto r = run_program("cat", {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(r->out, "");

  auto killed = run_program("sh", {"-c", "kill -9 $$"});
  ASSERT_TRUE(killed) << killed.error();
  EXPECT_FALSE(killed->exit_code.has_value());
  EXPECT_EQ(killed->signal, "SIGKILL");
}

// A signal is named by the fixed abbreviation, whatever the locale's words for it.
TEST(RunProgram, TheSignalThatEndedTheProgramIsNamed) {
  for (const std::string name : {"SIGKILL", "SIGPIPE", "SIGUSR1", "SIGTERM"}) {
    SCOPED_TRACE(name);
    auto r = run_program("sh", {"-c", "kill -" + name.substr(3) + " $$"});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->signal, name);
  }
}

// Runs the body in a child that leads a session of its own with a pseudo-terminal as
// its controlling terminal and standard input, as a login shell runs us; "typed\n"
// waits there for whoever reads the terminal first. Meanwhile the test does what it is
// given with the child's number and the terminal's master side. Gives the child's wait
// status (-1: it did not end).
int in_terminal_session(const std::function<int()>& body, const std::function<void(pid_t, int)>& meanwhile = {}) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
  const std::string name = ::ptsname(master);
  const int slave = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0 || ::write(master, "typed\n", 6) != 6) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int tty = ::setsid() < 0 ? -1 : ::open(name.c_str(), O_RDWR);
    if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0 || ::dup2(tty, STDIN_FILENO) < 0) ::_exit(125);
    ::_exit(body());
  }
  if (pid > 0 && meanwhile) meanwhile(pid, master);
  const int status = status_of(pid);
  ::close(slave);
  ::close(master);
  return status;
}

// A child holds the terminal's foreground while it runs, so it can read its user's
// answer there, and the foreground is ours again however the run ended.
TEST(RunProgram, AChildHasTheTerminalWhileItRunsAndItComesBackAfter) {
  using Ran = std::expected<ProcessResult, std::string>;
  struct Case {
    const char* name;
    std::string script;
    RunLimits limits;
    std::function<bool(const Ran&)> ended;
  } cases[] = {
      {"reads the terminal", "read -r line < /dev/tty && echo \"$line\"", {.deadline = std::chrono::seconds(60)},
       [](const Ran& r) { return r && r->exit_code == 0 && r->out == "typed\n"; }},
      {"exits with a failure", "exit 3", {}, [](const Ran& r) { return r && r->exit_code == 3; }},
      {"cannot be started", "", {}, [](const Ran& r) { return !r; }},
      {"stops", "kill -STOP $$", {}, [](const Ran& r) { return r && r->stopped_by == "SIGSTOP"; }},
      {"is killed", "kill -KILL $$", {}, [](const Ran& r) { return r && r->signal == "SIGKILL"; }},
      {"runs past its deadline", "exec sleep 3600",
       {.deadline = std::chrono::milliseconds(100), .stop_wait = std::chrono::milliseconds(100)},
       [](const Ran& r) { return r && r->timed_out; }},
      // Its group is left empty, and holds the terminal for nobody.
      {"moves itself into our group and stops", std::string("exec '") + BRX_GROUP_MEMBER + "' join /dev/null stop",
       {.stop_wait = std::chrono::milliseconds(100)},
       [](const Ran& r) { return r && r->stopped_by == "SIGSTOP" && r->signal == "SIGKILL"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int status = in_terminal_session([&c] {
      const Ran r = c.script.empty() ? run_program("brx-no-such-program-here", {}, c.limits)
                                     : run_program("sh", {"-c", c.script}, c.limits);
      if (!c.ended(r)) return 1;
      return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp() ? 0 : 2;
    });
    // -1: the run never ended; 1: it did not end as it should have; 2: the terminal was
    // not given back.
    ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// A leader the system holds once killed is left to it when the bound is over, with no
// exit status, and the terminal is ours again before that wait, so that an interrupt
// typed meanwhile reaches us. The system holds a process so in uninterruptible sleep (on
// a network mount that no longer answers); here its tracer holds it: a traced process
// that has ended is its tracer's to see first, and ours only once the tracer lets go.
TEST(RunProgram, AKilledLeaderThatDoesNotEndIsLeftOnceTheBoundIsOver) {
  using std::chrono::milliseconds;
  brx::test::TestEnv env;
  const auto leader_file = env.root() / "leader";
  env.set("LEADER", leader_file.string());
  // Time enough to trace it before the deadline ends it.
  const RunLimits limits{
      .deadline = std::chrono::seconds(1), .stop_wait = milliseconds(300), .kill_wait = std::chrono::seconds(1)};
  pid_t leader = -1;
  bool traced = false;
  bool refused = false;
  bool ended = false;
  pid_t ours = -1;
  pid_t foreground_then = -1;
  const int status = in_terminal_session(
      [&] {
        const auto r = run_program("sh", {"-c", "trap '' TERM; echo $$ > \"$LEADER\"; exec sleep 3600"}, limits);
        if (!r || !r->did_not_end || !r->timed_out || r->exit_code || r->signal) return 1;
        return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp() ? 0 : 2;
      },
      [&](pid_t session, int master) {
        if (!test::eventually([&] { return test::read_proc_file(leader_file.string()).ends_with('\n'); })) return;
        leader = std::atoi(test::read_proc_file(leader_file.string()).c_str());
        traced = ::ptrace(PTRACE_SEIZE, leader, nullptr, nullptr) == 0;
        refused = !traced && errno == EPERM;
        if (!traced) return;
        // Killed once the grace is over, it is ours to see first; so are its stops on the
        // signals that came before, which leave it as it is.
        ended = test::eventually([&] {
          siginfo_t info{};
          return ::waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOHANG | WNOWAIT | __WALL) == 0 &&
                 info.si_pid == leader && info.si_code == CLD_KILLED;
        });
        foreground_then = ended ? ::tcgetpgrp(master) : -1;
        ours = session;  // the session's leader leads its group too
      });
  // Let go, to be reaped by whoever is its parent by now.
  if (traced) ::waitpid(leader, nullptr, __WALL);
  if (refused) GTEST_SKIP() << "no process may trace another here";
  ASSERT_TRUE(traced) << "the leader was gone before it could be traced";
  EXPECT_TRUE(ended);
  EXPECT_EQ(foreground_then, ours) << "the terminal was still lent while the leader was waited for";
  // -1: the run never ended; 1: it did not end so; 2: the terminal was not given back.
  ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(RunProgram, AProgramThatCannotStartIsAnError) {
  auto by_name = run_program("brx-no-such-program-here", {});
  ASSERT_FALSE(by_name);
  EXPECT_EQ(by_name.error(), "No such file or directory");
  EXPECT_FALSE(run_program("/nonexistent/dir/brx", {"--version"}));
}

// A bare name is the first program of that name in a folder of PATH named from the root:
// none through an entry that names a folder by ours (an empty one, ".", "sub"), a folder or
// a file we may not execute of that name is passed over, and when only such a file is
// there the start fails as the system says. An unset PATH is the system's default.
TEST(RunProgram, ABareNameIsLookedUpInTheFoldersOfPathNamedFromTheRoot) {
  test::TestEnv env;
  const std::filesystem::path here = env.root();
  const auto put = [](const std::filesystem::path& file, const std::string& said, std::filesystem::perms perms) {
    std::filesystem::create_directories(file.parent_path());
    test::put_file(file, "#!/bin/sh\necho " + said + "\n");
    std::filesystem::permissions(file, perms);
  };
  using std::filesystem::perms;
  put(here / "tool", "planted", perms::owner_all);
  put(here / "sub" / "tool", "relative", perms::owner_all);
  put(here / "denied" / "tool", "denied", perms::owner_read | perms::owner_write);
  std::filesystem::create_directories(here / "folder" / "tool");
  put(here / "ok" / "tool", "ok", perms::owner_all);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(here);
  const auto run_on = [&](const std::string& path) {
    env.set("PATH", path);
    return run_program("tool", {});
  };
  const auto found = run_on(".:sub::" + (here / "denied").string() + ":" + (here / "folder").string() + ":" +
                            (here / "ok").string() + ":");
  const auto relative_only = run_on(".:sub:");
  const auto denied = run_on((here / "denied").string());
  env.unset("PATH");
  const auto by_default = run_program("sh", {"-c", "echo default"});
  std::filesystem::current_path(before);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->out, "ok\n");
  ASSERT_FALSE(relative_only) << relative_only->out;
  EXPECT_EQ(relative_only.error(), "No such file or directory");
  ASSERT_FALSE(denied) << denied->out;
  EXPECT_EQ(denied.error(), "Permission denied");
  ASSERT_TRUE(by_default) << by_default.error();
  EXPECT_EQ(by_default->out, "default\n");
}

// The program is given our environment as it is but for PATH, which holds only the folders a
// bare name is looked for in: through an entry of ours naming a folder by the current one,
// the program's own look-ups (its "#!/usr/bin/env" line's) would reach what we would not
// run. With none left it is the system's default, for an empty PATH is the current folder to
// the C library; unset, it stays unset.
TEST(RunProgram, TheProgramsPathHoldsOnlyTheFoldersNamedFromTheRoot) {
  test::TestEnv env;
  env.set("BRX_PROCESS_TEST_KEPT", "kept:.: ");
  const auto entries = [](std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find('\0', at), text.size());
      out.emplace_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  };
  std::string fallback(::confstr(_CS_PATH, nullptr, 0), '\0');
  fallback.resize(::confstr(_CS_PATH, fallback.data(), fallback.size()) - 1);
  const struct {
    std::optional<std::string> ours;
    std::optional<std::string> child;
  } rows[] = {
      {"/usr/bin:/bin", "/usr/bin:/bin"},
      {".:/usr/bin::bin:../x:/bin:", "/usr/bin:/bin"},
      {".:bin:", fallback},
      {"", fallback},
      {std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.ours.value_or("unset"));
    if (row.ours) {
      env.set("PATH", *row.ours);
    } else {
      env.unset("PATH");
    }
    std::vector<std::string> expected;
    for (char** at = environ; *at != nullptr; ++at) {
      const bool path = std::string_view(*at).starts_with("PATH=");
      expected.push_back(path ? "PATH=" + *row.child : std::string(*at));
    }
    const auto r = run_program("/usr/bin/env", {"-0"});
    ASSERT_TRUE(r) << r.error();
    const std::vector<std::string> given = entries(r->out);
    // The PATH first, so that a failure shows it rather than the whole environment.
    const auto paths = [](const std::vector<std::string>& all) {
      std::vector<std::string> out;
      std::ranges::copy_if(all, std::back_inserter(out), [](const std::string& e) { return e.starts_with("PATH="); });
      return out;
    };
    ASSERT_EQ(paths(given), paths(expected));
    EXPECT_EQ(given, expected);
    EXPECT_NE(std::ranges::count(given, "BRX_PROCESS_TEST_KEPT=kept:.: "), 0);
  }
}

// With SIGCHLD ignored the system reaps the child for nobody: the wait that says so
// ends the run as an error at once, instead of a look for an exit that never comes
// until the deadline. Run in a child of the test's, whose signal settings it may spoil.
TEST(RunProgram, AChildReapedForNobodyIsAnErrorAtOnce) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGCHLD, SIG_IGN);
    const auto r = run_program("sh", {"-c", "exit 0"});
    ::_exit(!r && r.error() == "无法等待进程结束：No child processes" ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  const int status = status_of(pid);
  ASSERT_GE(status, 0) << "still waiting for a child reaped for nobody";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CurrentExecutable, IsAnAbsoluteCanonicalPath) {
  auto p = current_executable_path();
  ASSERT_TRUE(p) << p.error();
  EXPECT_TRUE(p->starts_with("/"));
  EXPECT_EQ(std::filesystem::canonical(*p).string(), *p);
}

}  // namespace
}  // namespace brx::platform
