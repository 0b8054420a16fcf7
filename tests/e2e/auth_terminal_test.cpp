// brx auth add with a person at a terminal (a pseudo-terminal here): the token is
// typed without echo, and an interrupt while it is being typed puts echo back
// before the process ends by that very signal, leaving no file behind; stopped at the
// prompt, it leaves the terminal to the shell that took it, and reads on without echo
// once the shell gives it back.
#include "command_rows.hpp"
#include "support/files.hpp"
#include "support/process_group.hpp"
#include "support/pty.hpp"
#include "support/wait.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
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

// At a shell with job control (bash in a pseudo-terminal), brx stopped at the prompt with
// Ctrl-Z and brought back with fg turns echo off again before it reads on, over the
// settings the shell gave the terminal back with (echo on). Sent on with bg first, it
// leaves the shell's settings alone until its read from the background stops it again.
// Its end puts back what the terminal had when it began, which the shell keeps.
TEST(AuthAtATerminal, BroughtBackWithFgItReadsTheTokenWithoutEcho) {
  if (under_wine()) GTEST_SKIP() << kTerminalEcho;
  constexpr const char* kBash = "/bin/bash";
  ASSERT_TRUE(std::filesystem::exists(kBash));
  constexpr std::string_view kPrompt = "ready$ ";
  const struct {
    const char* name;
    bool bg_first;
  } cases[] = {{"Ctrl-Z, fg", false}, {"Ctrl-Z, bg, fg", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    BrxEnv env;
    env.set("PS1", std::string(kPrompt));
    // Ends what is left of the shell and its job should the test stop early.
    struct Ended {
      pid_t shell = -1;
      pid_t job = -1;
      ~Ended() {
        if (job > 0) ::kill(job, SIGKILL);
        if (shell > 0) {
          ::kill(shell, SIGKILL);
          ::waitpid(shell, nullptr, 0);
        }
      }
    } ended;
    // No line editor: it sets its own settings while it reads a line, so that those at
    // its prompt would not be the shell's.
    ended.shell = env.start_in_session({"--norc", "--noprofile", "--noediting", "-i"},
                                       {.terminal = pty.name(), .out = pty.name()}, kBash);
    ASSERT_GT(ended.shell, 0);
    std::size_t at = 0;
    // Waits for the text to show past what the last wait found.
    const auto next = [&](std::string_view text) {
      if (!pty.shows(text, at)) return false;
      at = pty.seen().find(text, at) + text.size();
      return true;
    };
    ASSERT_TRUE(next(kPrompt)) << pty.seen();
    const auto shells = pty.settings();
    ASSERT_TRUE(shells && (shells->c_lflag & ECHO) != 0);

    ASSERT_TRUE(pty.type(program_under_test() + " auth add y --allow-write\n"));
    ASSERT_TRUE(pty.stops_echoing());
    // The job's group, led by brx alone.
    ended.job = pty.foreground();
    ASSERT_GT(ended.job, 0);
    ASSERT_TRUE(pty.type("\x1a"));
    ASSERT_TRUE(next("Stopped")) << pty.seen();
    ASSERT_TRUE(next(kPrompt)) << pty.seen();
    ASSERT_TRUE(brx::test::stopped(ended.job));
    if (c.bg_first) {
      const std::size_t sent_on = at;
      ASSERT_TRUE(pty.type("bg\n"));
      ASSERT_TRUE(next(kPrompt)) << pty.seen();
      // Running since bg, as the shell has it; stopped again (SIGTTIN) by its read, as the
      // shell reports before a prompt once it has seen it.
      ASSERT_TRUE(brx::test::eventually([&] {
        if (pty.seen().find("Stopped", sent_on) != std::string::npos) return true;
        EXPECT_TRUE(pty.type("jobs\n") && next(kPrompt)) << pty.seen();
        return false;
      })) << pty.seen();
      const auto now = pty.settings();
      ASSERT_TRUE(now);
      EXPECT_TRUE(brx::test::same_settings(*now, *shells));
    }
    ASSERT_TRUE(pty.type("fg\n"));
    ASSERT_TRUE(pty.stops_echoing()) << pty.seen();
    ASSERT_TRUE(pty.type("tok-after-fg\n\x04"));
    ASSERT_TRUE(next(R"({"account":"y","active":false,"name":"y","writePolicy":"allow"})")) << pty.seen();
    ASSERT_TRUE(next(kPrompt)) << pty.seen();
    ended.job = -1;  // ended, and reaped by the shell
    const auto after = pty.settings();
    ASSERT_TRUE(after);
    EXPECT_TRUE(brx::test::same_settings(*after, *shells));
    ASSERT_TRUE(pty.type("echo \"ended $?\"\n"));
    EXPECT_TRUE(next("ended 0")) << pty.seen();
    EXPECT_EQ(pty.seen().find("tok-after-fg"), std::string::npos) << pty.seen();
    EXPECT_EQ(brx::test::file_text(env.credentials_file()),
              R"({"version":1,"active":null,"identities":{"y":{"account":"y","token":"tok-after-fg","writePolicy":"allow"}}})");

    ASSERT_TRUE(pty.type("exit\n"));
    int status = 0;
    ASSERT_TRUE(brx::test::eventually([&] { return ::waitpid(ended.shell, &status, WNOHANG) == ended.shell; }));
    ended.shell = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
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
