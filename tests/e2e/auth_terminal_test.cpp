// brx auth add with a person at a terminal (a pseudo-terminal here): the token is
// typed without echo, and an interrupt while it is being typed puts echo back
// before the process ends by that very signal, leaving no file behind.
#include "command_rows.hpp"
#include "support/files.hpp"
#include "support/pty.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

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
  // Ctrl-C, kill, a closed terminal, Ctrl-\, and signals nobody handles elsewhere.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(sig);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_GE(pty.other_side(), 0);
    ASSERT_TRUE(pty.echoes());
    BrxEnv env;
    const pid_t pid = env.start({"auth", "add", "x"}, pty.other_side());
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
