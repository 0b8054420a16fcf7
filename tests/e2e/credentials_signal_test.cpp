// A credentials save that a signal ends while its temporary file, which holds every
// token, exists; the temporary files of saves that died without a chance to clean
// up; and core files. The signal is raised by a preloaded library at the save's
// rename, the one moment the temporary file is complete: no timing is involved.
#include "brx_process.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brx::e2e::BrxEnv;

const std::string kStored =
    R"({"version":1,"active":"old","identities":{"old":{"account":"old","token":"old-token-0123456789","writePolicy":"allow"}}})";
const std::string kPanicLine = R"({"error":{"kind":"internal","action":"internal","message":"panic at unknown"}})"
                               "\n";

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> temp_files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("credentials.tmp")) names.push_back(name);
  }
  return names;
}

// The program with the library that raises `sig` at the rename of a credentials save.
void signal_at_rename(BrxEnv& env, int sig) {
  env.set("LD_PRELOAD", BRX_SIGNAL_AT_RENAME);
  env.set("BRX_TEST_RENAME_SIGNAL", std::to_string(sig));
  // A sanitizer build wants its runtime first of all libraries, and the preloaded one comes first.
  env.set("ASAN_OPTIONS", "verify_asan_link_order=0");
}

struct SignalRow {
  const char* name;
  int sig;
};

// Every signal whose default action ends a process, and that a process can catch.
const std::vector<SignalRow> kEndingSignals = {
    {"SIGTERM", SIGTERM},     {"SIGQUIT", SIGQUIT},   {"SIGINT", SIGINT},     {"SIGHUP", SIGHUP},
    {"SIGUSR1", SIGUSR1},     {"SIGUSR2", SIGUSR2},   {"SIGALRM", SIGALRM},   {"SIGVTALRM", SIGVTALRM},
    {"SIGPROF", SIGPROF},     {"SIGXCPU", SIGXCPU},   {"SIGXFSZ", SIGXFSZ},   {"SIGPOLL", SIGPOLL},
    {"SIGPWR", SIGPWR},       {"SIGSYS", SIGSYS},     {"SIGTRAP", SIGTRAP},   {"SIGSTKFLT", SIGSTKFLT},
    {"SIGRTMIN", SIGRTMIN},   {"SIGRTMAX", SIGRTMAX},
};

TEST(CredentialsSignal, ASignalDuringASaveEndsTheProcessByItLeavingNoTemporaryFile) {
  for (const auto& row : kEndingSignals) {
    SCOPED_TRACE(row.name);
    BrxEnv env;
    write_file(env.credentials_file(), kStored);
    signal_at_rename(env, row.sig);
    const auto r = env.run({"auth", "add", "new"}, "new-token-0123456789\n");
    EXPECT_EQ(r.term_signal, row.sig) << r.exit_code << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(temp_files(env.credentials_file().parent_path()), std::vector<std::string>{});
    // The save never happened: the file is the one from before.
    EXPECT_EQ(read_file(env.credentials_file()), kStored);
  }
}

// Faults are the panic hook's: one line, exit code 6, and the same cleanup first.
TEST(CredentialsSignal, AFaultDuringASaveIsAPanicLeavingNoTemporaryFile) {
  for (const auto& row : std::vector<SignalRow>{
           {"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS}, {"SIGFPE", SIGFPE}, {"SIGILL", SIGILL}, {"SIGABRT", SIGABRT}}) {
    SCOPED_TRACE(row.name);
    BrxEnv env;
    write_file(env.credentials_file(), kStored);
    signal_at_rename(env, row.sig);
    const auto r = env.run({"auth", "add", "new"}, "new-token-0123456789\n");
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(r.err, kPanicLine);
    EXPECT_EQ(temp_files(env.credentials_file().parent_path()), std::vector<std::string>{});
    EXPECT_EQ(read_file(env.credentials_file()), kStored);
  }
}

// SIGKILL or a power cut leaves a temporary file nobody could remove; the next
// command that takes the credentials lock removes it, and only files of that form.
TEST(CredentialsSignal, TemporaryFilesOfSavesThatDiedAreRemovedUnderTheLock) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string stdin_text;
  };
  const std::vector<Row> rows = {
      {"auth add", {"auth", "add", "new"}, "new-token-0123456789\n"},
      {"auth set", {"auth", "set"}, "new-token-0123456789\n"},
      {"auth use", {"auth", "use", "old"}, ""},
      {"auth remove", {"auth", "remove", "old"}, ""},
  };
  const std::vector<std::string> stale = {"credentials.tmp.4242.0123456789abcdef", "credentials.tmp.1.ffffffffffffffff"};
  const std::vector<std::string> kept = {"credentials.tmp.notes", "credentials.tmp.4242.0123456789abcdef.bak",
                                         "credentials.tmp.4242.0123456789ABCDEF", "other.tmp.4242.0123456789abcdef"};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    BrxEnv env;
    write_file(env.credentials_file(), kStored);
    const fs::path dir = env.credentials_file().parent_path();
    for (const auto& name : stale) write_file(dir / name, kStored);
    for (const auto& name : kept) write_file(dir / name, "not ours");
    const auto r = env.run(row.args, row.stdin_text);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept) EXPECT_EQ(read_file(dir / name), "not ours") << name;
  }
}

// The soft limit of a core file's size, as the kernel shows it for a running process.
std::string core_limit(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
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
  BrxEnv env;
  signal_at_rename(env, SIGSTOP);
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
