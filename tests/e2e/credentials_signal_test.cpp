// A credentials save that a signal ends while its temporary file, which holds every
// token, exists; the temporary files of saves that died without a chance to clean
// up; and core files. The signal is raised by a preloaded library at the save's
// rename, the one moment the temporary file is complete: no timing is involved.
#include "command_rows.hpp"
#include "support/files.hpp"
#include "support/process_group.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

const std::string kStored =
    R"({"version":1,"active":"old","identities":{"old":{"account":"old","token":"old-token-0123456789","writePolicy":"allow"}}})";

// The variables of a program with the library that raises `sig` at the rename of a credentials save.
std::map<std::string, std::string> signal_at_rename(int sig) {
  return {{"LD_PRELOAD", BRX_SIGNAL_AT_RENAME},
          {"BRX_TEST_RENAME_SIGNAL", std::to_string(sig)},
          // A sanitizer build wants its runtime first of all libraries, and the preloaded one comes first.
          {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
}

// A save of a new identity over the stored file, with the signal raised at its rename:
// the file is the one from before, and its folder holds nothing else but its lock.
Row interrupted_save(int sig) {
  return {.args = {"auth", "add", "new"},
          .stdin_text = "new-token-0123456789\n",
          .files = {{kCredentials, kStored}},
          .token = std::nullopt,
          .env = signal_at_rename(sig),
          .files_after = {{kCredentials, kStored}},
          .after = [](const BrxEnv& env, const RunResult&) {
            EXPECT_EQ(brx::test::folder_names(env.credentials_file().parent_path()),
                      (std::vector<std::string>{"credentials", "credentials.lock"}));
          }};
}

struct SignalRow {
  const char* name;
  int sig;
};

// Every signal whose default action ends a process, and that a process can catch, but
// SIGPIPE and SIGXFSZ, which brx ignores: their writes fail instead.
const std::vector<SignalRow> kEndingSignals = {
    {"SIGTERM", SIGTERM},     {"SIGQUIT", SIGQUIT},   {"SIGINT", SIGINT},     {"SIGHUP", SIGHUP},
    {"SIGUSR1", SIGUSR1},     {"SIGUSR2", SIGUSR2},   {"SIGALRM", SIGALRM},   {"SIGVTALRM", SIGVTALRM},
    {"SIGPROF", SIGPROF},     {"SIGXCPU", SIGXCPU},   {"SIGPOLL", SIGPOLL},   {"SIGPWR", SIGPWR},
    {"SIGSYS", SIGSYS},       {"SIGTRAP", SIGTRAP},   {"SIGSTKFLT", SIGSTKFLT}, {"SIGRTMIN", SIGRTMIN},
    {"SIGRTMAX", SIGRTMAX},
};

const std::string kSaved = R"({"version":1,"active":"old","identities":{"new":{"account":"new","token":)"
                           R"("new-token-0123456789","writePolicy":"allow"},"old":{"account":"old","token":)"
                           R"("old-token-0123456789","writePolicy":"allow"}}})";

// Under wine the rename is the work of wine's server, and what a Windows program has of
// these is Ctrl-C (WindowsCredentials).
constexpr const char* kAtTheRename = "signals raised by a library preloaded into brx at the rename of a save";

// The process ends by the signal itself, silently.
TEST(CredentialsSignal, ASignalDuringASaveEndsTheProcessByItLeavingNoTemporaryFile) {
  if (under_wine()) GTEST_SKIP() << kAtTheRename;
  std::vector<Row> rows;
  for (const auto& [name, sig] : kEndingSignals) {
    Row row = interrupted_save(sig);
    row.name = name;
    row.term_signal = sig;
    rows.push_back(std::move(row));
  }
  run_rows(rows);
}

// A file past its size limit raises SIGXFSZ, and its write fails as well: the signal
// ends nothing, the save goes on.
TEST(CredentialsSignal, SigxfszDuringASaveEndsNothing) {
  if (under_wine()) GTEST_SKIP() << kAtTheRename;
  Row row = interrupted_save(SIGXFSZ);
  row.out = R"({"account":"new","active":false,"name":"new","writePolicy":"allow"})"
            "\n";
  row.files_after = {{kCredentials, kSaved}};
  run_row(row);
}

// Faults are the panic hook's: one line, exit code 6, and the same cleanup first.
TEST(CredentialsSignal, AFaultDuringASaveIsAPanicLeavingNoTemporaryFile) {
  if (under_wine()) GTEST_SKIP() << kAtTheRename;
  std::vector<Row> rows;
  for (const auto& [name, sig] : std::vector<SignalRow>{
           {"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS}, {"SIGFPE", SIGFPE}, {"SIGILL", SIGILL}, {"SIGABRT", SIGABRT}}) {
    Row row = interrupted_save(sig);
    row.name = name;
    row.exit_code = 6;
    row.err_line = internal_line("panic at unknown");
    rows.push_back(std::move(row));
  }
  // Started without standard error, the line goes nowhere; not into the credentials'
  // lock, which is open at the fault and would otherwise have taken its number.
  Row closed = interrupted_save(SIGSEGV);
  closed.name = "SIGSEGV, standard error closed";
  closed.closed = {2};
  closed.exit_code = 6;
  closed.files_after[std::filesystem::path(kCredentials).parent_path().string() + "/credentials.lock"] = "";
  rows.push_back(std::move(closed));
  run_rows(rows);
}

// SIGKILL or a power cut leaves a temporary file nobody could remove; the next
// command that takes the credentials lock removes it, and only files of that form.
TEST(CredentialsSignal, TemporaryFilesOfSavesThatDiedAreRemovedUnderTheLock) {
  const std::string folder = std::filesystem::path(kCredentials).parent_path().string() + "/";
  const std::vector<std::string> stale = {"credentials.tmp.4242.0123456789abcdef",
                                          "credentials.tmp.1.ffffffffffffffff"};
  const std::vector<std::string> kept = {"credentials.tmp.notes", "credentials.tmp.4242.0123456789abcdef.bak",
                                         "credentials.tmp.4242.0123456789ABCDEF", "other.tmp.4242.0123456789abcdef"};
  std::map<std::string, std::string> files = {{kCredentials, kStored}};
  std::map<std::string, std::optional<std::string>> after;
  for (const auto& name : stale) {
    files[folder + name] = kStored;
    after[folder + name] = std::nullopt;
  }
  for (const auto& name : kept) {
    files[folder + name] = "not ours";
    after[folder + name] = "not ours";
  }
  std::vector<Row> rows = {
      {.name = "auth add",
       .args = {"auth", "add", "new"},
       .stdin_text = "new-token-0123456789\n",
       .out = R"({"account":"new","active":false,"name":"new","writePolicy":"allow"})"
              "\n"},
      {.name = "auth set",
       .args = {"auth", "set"},
       .stdin_text = "new-token-0123456789\n",
       .out = R"({"account":"default","active":true,"name":"default","writePolicy":"allow"})"
              "\n"},
      {.name = "auth use",
       .args = {"auth", "use", "old"},
       .out = R"({"account":"old","active":"old","persistent":true,"writePolicy":"allow"})"
              "\n"},
      {.name = "auth remove",
       .args = {"auth", "remove", "old"},
       .out = R"({"active":null,"removed":"old"})"
              "\n"},
  };
  for (Row& row : rows) {
    row.files = files;
    row.token = std::nullopt;
    row.files_after = after;
  }
  run_rows(rows);
}

// The soft limit of a core file's size, as the kernel shows it for a running process.
std::string core_limit(pid_t pid) {
  std::istringstream in(brx::test::read_proc_file("/proc/" + std::to_string(pid) + "/limits"));
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("Max core file size")) continue;
    std::istringstream fields(line.substr(std::string("Max core file size").size()));
    std::string soft;
    fields >> soft;
    return soft;
  }
  return "?";
}

// While it lives, this process (and so every child it starts) may write core files.
class CoreFilesAllowed {
 public:
  CoreFilesAllowed() {
    ::getrlimit(RLIMIT_CORE, &saved_);
    rlimit allowed{RLIM_INFINITY, RLIM_INFINITY};
    // Raising the hard limit takes privileges; without them the soft one goes as far as it may.
    if (::setrlimit(RLIMIT_CORE, &allowed) != 0) {
      allowed = {saved_.rlim_max, saved_.rlim_max};
      ::setrlimit(RLIMIT_CORE, &allowed);
    }
  }
  ~CoreFilesAllowed() { ::setrlimit(RLIMIT_CORE, &saved_); }
  CoreFilesAllowed(const CoreFilesAllowed&) = delete;
  CoreFilesAllowed& operator=(const CoreFilesAllowed&) = delete;

  static bool allowed() {
    rlimit now{};
    return ::getrlimit(RLIMIT_CORE, &now) == 0 && now.rlim_cur != 0;
  }

 private:
  rlimit saved_{};
};

// A core file would hold every token in memory. Started where core files are
// allowed, the process is stopped while it holds a token (at the save), and its
// limits are read from outside.
TEST(CredentialsSignal, NoCoreFileIsWritten) {
  if (under_wine()) GTEST_SKIP() << "core files, their limit and a stopped process are POSIX's";
  BrxEnv env;
  for (const auto& [name, value] : signal_at_rename(SIGSTOP)) env.set(name, value);
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::write(in[1], "new-token-0123456789\n", 21), 21);
  ::close(in[1]);
  pid_t pid = -1;
  {
    CoreFilesAllowed cores;
    if (!CoreFilesAllowed::allowed()) GTEST_SKIP() << "core files are off for this process and cannot be turned on";
    pid = env.start({"auth", "add", "new"}, in[0]);
  }
  ::close(in[0]);
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  EXPECT_EQ(core_limit(pid), "0");
  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
