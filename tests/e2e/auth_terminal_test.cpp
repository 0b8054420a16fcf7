// brx auth add with a person at a terminal (a pseudo-terminal here): the token is
// typed without echo, and an interrupt while it is being typed puts echo back
// before the process ends by that very signal, leaving no file behind; stopped at the
// prompt, it leaves the terminal to the shell that took it.
#include "command_rows.hpp"
#include "support/files.hpp"
#include "support/pty.hpp"
#include "support/wait.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace brx::e2e;
using brx::test::Pty;

// Under wine the console has the terminal: it turns echo off in the terminal for as long
// as it runs, and echoes what it reads itself as the console's input mode says
// (WindowsConsole).
constexpr const char* kTerminalEcho = "a pseudo-terminal's echo setting and POSIX signals";

TEST(AuthAtATerminal, AnInterruptWhileTheTokenIsTypedPutsEchoBack) {
  if (under_wine()) GTEST_SKIP() << kTerminalEcho;
  // Ctrl-C, kill, a closed terminal, Ctrl-\, and signals nobody handles elsewhere; at a
  // terminal that is standard input alone, and at brx's controlling one, whose
  // foreground brx holds.
  for (const bool controlling : {false, true}) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM}) {
      SCOPED_TRACE(testing::Message() << sig << (controlling ? " at the controlling terminal" : ""));
      Pty pty;
      ASSERT_TRUE(pty.ok());
      ASSERT_GE(pty.other_side(), 0);
      ASSERT_TRUE(pty.echoes());
      BrxEnv env;
      const pid_t pid =
          controlling ? env.start_in_session({"auth", "add", "x"}, {.terminal = pty.name(), .out = env.home() / "out"})
                      : env.start({"auth", "add", "x"}, pty.other_side());
      ASSERT_GT(pid, 0);
      ASSERT_TRUE(pty.stops_echoing());
      // Half a token typed, not yet ended.
      ASSERT_TRUE(pty.type("tok-par"));
      ASSERT_EQ(::kill(pid, sig), 0);
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), sig);
      EXPECT_TRUE(pty.echoes());
      // Neither the file nor a temporary one: at most the lock of a save that never came.
      for (const auto& name : brx::test::folder_names(env.credentials_file().parent_path())) {
        EXPECT_EQ(name, "credentials.lock");
      }
    }
  }
}

// Stopped at the prompt with Ctrl-Z, brx is in the background once a shell has taken the
// terminal back and set it as it likes: brx ends as it is asked to, and leaves the
// terminal and its settings to the shell, where setting them from the background would
// stop it again, at every try (tests/programs/stand_in_shell.cpp reports how it went).
TEST(AuthAtATerminal, StoppedAtThePromptItEndsFromTheBackgroundAndLeavesTheShellsSettings) {
  if (under_wine()) GTEST_SKIP() << kTerminalEcho;
  const struct {
    const char* name;
    bool kill;  // ended as `kill %1` ends a stopped job; otherwise sent on with `bg`
    std::vector<int> ignored;
    const char* report;
  } cases[] = {
      {"kill %1", true, {}, "signal 15; the terminal is the shell's, as the shell set it\n"},
      // Its read of the terminal from the background then fails, where it would stop brx.
      {"bg, with SIGTTIN ignored", false, {SIGTTIN}, "exit 6; the terminal is the shell's, as the shell set it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    BrxEnv env;
    const std::filesystem::path report = env.home() / "report";
    const std::filesystem::path err = env.home() / "err";
    const std::string then = c.kill ? "kill" : (env.home() / "go").string();
    const pid_t shell =
        env.start_in_session({report.string(), then, program_under_test(), "auth", "add", "x"},
                             {.terminal = pty.name(), .out = env.home() / "out", .err = err, .ignored = c.ignored},
                             BRX_STAND_IN_SHELL);
    ASSERT_GT(shell, 0);
    ASSERT_TRUE(pty.stops_echoing());
    ASSERT_TRUE(pty.type("tok-par\x1a"));
    int status = 0;
    const bool ended = brx::test::eventually([&] { return ::waitpid(shell, &status, WNOHANG) == shell; });
    if (!ended) {
      ::kill(shell, SIGKILL);  // and brx with it
      ::waitpid(shell, &status, 0);
    }
    ASSERT_TRUE(ended) << brx::test::file_text(err);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << brx::test::file_text(err);
    EXPECT_EQ(brx::test::file_text(report), c.report) << brx::test::file_text(err);
    EXPECT_FALSE(std::filesystem::exists(env.credentials_file()));
  }
}

TEST(AuthAtATerminal, ATokenTypedWithoutEchoIsStored) {
  if (under_wine()) GTEST_SKIP() << kTerminalEcho;
  Pty pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_GE(pty.other_side(), 0);
  BrxEnv env;
  const pid_t pid = env.start({"auth", "add", "x"}, pty.other_side());
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(pty.stops_echoing());
  // A line, then end of input (the terminal's EOF character at the start of a line).
  ASSERT_TRUE(pty.type("tok-typed\n\x04"));
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(pty.echoes());
  run_rows_on(env, {{.args = {"auth", "list"},
                     .token = std::nullopt,
                     .out = R"({"active":null,"identities":[{"account":"x","active":false,"name":"x",)"
                            R"("writePolicy":"allow"}]})"
                            "\n",
                     .files_after = {{kCredentials, R"({"version":1,"active":null,"identities":{"x":{"account":"x",)"
                                                    R"("token":"tok-typed","writePolicy":"allow"}}})"}}}});
}

}  // namespace
