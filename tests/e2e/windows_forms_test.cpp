// The Windows forms of behaviours whose POSIX forms the other tests check, for brx.exe
// under wine: a credentials save that a reader of the file does not stop, a save
// interrupted by Ctrl-C, and the token typed at a console. Only the Windows program
// runs these (the Linux build leaves the Windows* suites out).
#include "command_rows.hpp"
#include "support/files.hpp"
#include "windows_probe.hpp"
#include "wine_console.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace brx::e2e;

constexpr const char* kWindowsForm = "the form a Windows program has";

const std::string kStored =
    R"({"version":1,"active":"old","identities":{"old":{"account":"old","token":"old-token-0123456789","writePolicy":"allow"}}})";
const std::string kAdded =
    R"({"version":1,"active":"old","identities":{"new":{"account":"new","token":"new-token-0123456789","writePolicy":"allow"},)"
    R"("old":{"account":"old","token":"old-token-0123456789","writePolicy":"allow"}}})";

// What a credentials folder holds after a save that left nothing behind.
void expect_only_the_file_and_its_lock(const BrxEnv& env, const RunResult&) {
  EXPECT_EQ(brx::test::folder_names(env.credentials_file().parent_path()),
            (std::vector<std::string>{"credentials", "credentials.lock"}));
}

// Another program reading the credentials file (another brx, an editor) holds it open
// while a save replaces it. Where it shares delete, the save renames through a handle, as
// a rename by name is refused while the target is open; where it does not (a C runtime's
// fopen), no rename gets past it, and the save tries again for a while before it fails.
// Wine 8 has neither road: it knows no rename with POSIX semantics
// (FileRenameInformationEx) and refuses the plain replacing rename of an open target, so
// there the save fails as a commit either way, once it has tried for that while; the file
// stays as it was and the temporary file goes. On Windows 10 the save past a reader that
// shares delete succeeds.
TEST(WindowsCredentials, AReaderHoldingTheFileOpenDuringASave) {
  if (!under_wine()) GTEST_SKIP() << kWindowsForm;
  for (const auto sharing : {HeldOpen::Sharing::all, HeldOpen::Sharing::read_write}) {
    SCOPED_TRACE(sharing == HeldOpen::Sharing::all ? "sharing all" : "sharing no delete");
    BrxEnv env;
    brx::test::put_file(env.credentials_file(), kStored);
    const HeldOpen reader(env, env.credentials_file(), sharing);
    ASSERT_TRUE(reader.held());
    run_rows_on(env, {{.args = {"auth", "add", "new"},
                       .stdin_text = "new-token-0123456789\n",
                       .token = std::nullopt,
                       .exit_code = 6,
                       .err_line = internal_line("提交 credentials 失败: Access denied."),
                       .files_after = {{kCredentials, kStored}},
                       .after = expect_only_the_file_and_its_lock}});
  }
}

// A reader that lets go a moment after the save came to its rename costs the save that
// moment, not the save.
TEST(WindowsCredentials, AReaderThatLetsGoSoonAfterTheSaveBegan) {
  if (!under_wine()) GTEST_SKIP() << kWindowsForm;
  BrxEnv env;
  brx::test::put_file(env.credentials_file(), kStored);
  HeldOpen reader(env, env.credentials_file(), HeldOpen::Sharing::read_write);
  ASSERT_TRUE(reader.held());
  const auto folder = env.credentials_file().parent_path();
  std::thread letting_go([&] {
    // Once the temporary file is there the save has come to the rename, or soon will. Not
    // a measure of speed: a save that never comes that far fails the row instead.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto saving = [&] {
      for (const auto& name : brx::test::folder_names(folder)) {
        if (name.starts_with("credentials.tmp.")) return true;
      }
      return false;
    };
    while (!saving() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    reader.release();
  });
  run_rows_on(env, {{.args = {"auth", "add", "new"},
                     .stdin_text = "new-token-0123456789\n",
                     .token = std::nullopt,
                     .out = R"({"account":"new","active":false,"name":"new","writePolicy":"allow"})"
                            "\n",
                     .files_after = {{kCredentials, kAdded}},
                     .after = expect_only_the_file_and_its_lock}});
  letting_go.join();
}

// Once the reader is gone the same save goes through, so the failure above is the open file's alone.
TEST(WindowsCredentials, TheSameSaveWithoutAReader) {
  if (!under_wine()) GTEST_SKIP() << kWindowsForm;
  run_row({.args = {"auth", "add", "new"},
           .stdin_text = "new-token-0123456789\n",
           .files = {{kCredentials, kStored}},
           .token = std::nullopt,
           .out = R"({"account":"new","active":false,"name":"new","writePolicy":"allow"})"
                  "\n",
           .files_after = {{kCredentials, kAdded}},
           .after = expect_only_the_file_and_its_lock});
}

// Ctrl-C while a save's temporary file, holding every token, is complete and not yet
// renamed: the file goes, and the credentials stay as they were. A library preloaded
// into wine raises SIGINT at the flush of that file, which wine turns into a Ctrl-C
// event (there is no console: wine does so all the same), and holds the saving thread
// there. The process then ends as one that does not handle Ctrl-C: on Windows with
// STATUS_CONTROL_C_EXIT, under wine with exit code 0. Nothing is printed.
TEST(WindowsCredentials, ACtrlCDuringASaveLeavesNoTemporaryFile) {
  if (!under_wine()) GTEST_SKIP() << kWindowsForm;
  run_row({.args = {"auth", "add", "new"},
           .stdin_text = "new-token-0123456789\n",
           .files = {{kCredentials, kStored}},
           .token = std::nullopt,
           .env = {{"LD_PRELOAD", BRX_INTERRUPT_AT_FLUSH}},
           .files_after = {{kCredentials, kStored}},
           .after = expect_only_the_file_and_its_lock});
}

// The token typed at the console is not shown (wine's console echoes what a program
// reads with echo on, cmd's prompt for one) and is stored; a line that begins with
// Ctrl-Z ends the input.
TEST(WindowsConsole, ATokenTypedAtTheConsoleIsNotShownAndIsStored) {
  if (!under_wine()) GTEST_SKIP() << kWindowsForm;
  AtAConsole console;
  ASSERT_TRUE(console.start({"auth", "add", "x"}));
  ASSERT_TRUE(console.pty().type("tok-typed\r\x1a\r"));
  EXPECT_EQ(console.exit_code(), 0);
  EXPECT_TRUE(console.pty().shows(R"({"account":"x","active":false,"name":"x","writePolicy":"allow"})"))
      << console.pty().seen();
  EXPECT_EQ(console.pty().seen().find("tok-typed"), std::string::npos) << console.pty().seen();
  run_rows_on(console.env(),
              {{.args = {"auth", "list"},
                .token = std::nullopt,
                .out = R"({"active":null,"identities":[{"account":"x","active":false,"name":"x",)"
                       R"("writePolicy":"allow"}]})"
                       "\n",
                .files_after = {{kCredentials, R"({"version":1,"active":null,"identities":{"x":{"account":"x",)"
                                               R"("token":"tok-typed","writePolicy":"allow"}}})"}}}});
}

// Ctrl-C while the token is being typed ends the program (with exit code 0 under wine,
// as above) and leaves no file; what was typed was never shown. The console's input
// mode, which the cleanup puts back, goes with wine's console here, so it cannot be seen.
TEST(WindowsConsole, ACtrlCWhileTheTokenIsTypedLeavesNoFile) {
  if (!under_wine()) GTEST_SKIP() << kWindowsForm;
  AtAConsole console;
  ASSERT_TRUE(console.start({"auth", "add", "x"}));
  ASSERT_TRUE(console.pty().type("tok-par"));
  ASSERT_EQ(::kill(console.pid(), SIGINT), 0);
  EXPECT_EQ(console.exit_code(), 0);
  ASSERT_TRUE(console.pty().shows(""));
  EXPECT_EQ(console.pty().seen().find("tok-par"), std::string::npos) << console.pty().seen();
  for (const auto& name : brx::test::folder_names(console.env().credentials_file().parent_path())) {
    EXPECT_EQ(name, "credentials.lock");
  }
}

}  // namespace
