// The child-process runner the self-update relies on.
#include "platform/process.hpp"

#include "support/test_env.hpp"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream environ_file(entry.path() / "environ", std::ios::binary);
    std::string variable;
    bool marked = false;
    while (!marked && std::getline(environ_file, variable, '\0')) marked = variable == marker;
    if (!marked) continue;
    std::ifstream in(entry.path() / "stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) continue;
    if (stat[close + 2] != 'Z' && stat[close + 2] != 'X') live.push_back(std::atoi(name.c_str()));
  }
  return live;
}

// Past its deadline the whole group is ended, by SIGKILL when SIGTERM is ignored.
// The deadline says nothing of how far the script got on a loaded machine, so only
// what it guarantees is asserted: the run timed out without an exit code, nothing it
// started is left running, and whatever it printed came whole.
TEST(RunProgram, ADeadlineEndsTheWholeGroup) {
  const char* scripts[] = {
      "echo partial >&2; (sleep 3600) & sleep 3600",
      "trap '' TERM; echo partial >&2; (sleep 3600) & sleep 3600",
  };
  int n = 0;
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    const std::string mark = std::to_string(::getpid()) + "-" + std::to_string(n++);
    brx::test::TestEnv env;
    env.set("BRX_TEST_MARK", mark);
    auto r = run_program("sh", {"-c", script},
                         {.deadline = std::chrono::milliseconds(300), .stop_wait = std::chrono::milliseconds(300)});
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->timed_out);
    EXPECT_FALSE(r->exit_code.has_value());
    EXPECT_TRUE(r->err.empty() || r->err == "partial\n") << r->err;
    EXPECT_EQ(r->out, "");
    // Every member got the signal; the ones our child left may still be dying.
    std::vector<pid_t> left = live_marked(mark);
    for (int i = 0; i < 200 && !left.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      left = live_marked(mark);
    }
    EXPECT_TRUE(left.empty()) << left.size() << " still running";
    for (const pid_t pid : left) ::kill(pid, SIGKILL);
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
}

TEST(RunProgram, AProgramThatCannotStartIsAnError) {
  auto by_name = run_program("brx-no-such-program-here", {});
  ASSERT_FALSE(by_name);
  EXPECT_EQ(by_name.error(), "No such file or directory");
  EXPECT_FALSE(run_program("/nonexistent/dir/brx", {"--version"}));
}

TEST(CurrentExecutable, IsAnAbsoluteCanonicalPath) {
  auto p = current_executable_path();
  ASSERT_TRUE(p) << p.error();
  EXPECT_TRUE(p->starts_with("/"));
  EXPECT_EQ(std::filesystem::canonical(*p).string(), *p);
}

}  // namespace
}  // namespace brx::platform
