// brx auth add with a person at a terminal (a pseudo-terminal here): the token is
// typed without echo, and an interrupt while it is being typed puts echo back
// before the process ends by that very signal, leaving no file behind.
#include "brx_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brx::e2e::BrxEnv;

// A pseudo-terminal: we hold the master side and keep the slave side open to look
// at its settings; the child gets the slave side as standard input.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name != nullptr) slave_ = ::open(name, O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int master() const { return master_; }
  int slave() const { return slave_; }
  bool echoes() const {
    termios t{};
    return ::tcgetattr(slave_, &t) == 0 && (t.c_lflag & ECHO) != 0;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// Waits, within a generous bound, until the terminal has stopped echoing.
bool wait_for_echo_off(const Pty& pty) {
  for (int i = 0; i < 1000; ++i) {
    if (!pty.echoes()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

TEST(AuthAtATerminal, AnInterruptWhileTheTokenIsTypedPutsEchoBack) {
  // Ctrl-C, kill, a closed terminal, Ctrl-\, and signals nobody handles elsewhere.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM}) {
    SCOPED_TRACE(sig);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(pty.echoes());
    BrxEnv env;
    const pid_t pid = env.start({"auth", "add", "x"}, pty.slave());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_echo_off(pty));
    // Half a token typed, not yet ended.
    ASSERT_EQ(::write(pty.master(), "tok-par", 7), 7);
    ASSERT_EQ(::kill(pid, sig), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(pty.echoes());
    for (const auto& name : entries(env.credentials_file().parent_path())) {
      EXPECT_EQ(name.find("tmp"), std::string::npos) << name;
      EXPECT_NE(name, "credentials");
    }
  }
}

TEST(AuthAtATerminal, ATokenTypedWithoutEchoIsStored) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  BrxEnv env;
  const pid_t pid = env.start({"auth", "add", "x"}, pty.slave());
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_for_echo_off(pty));
  // A line, then end of input (the terminal's EOF character at the start of a line).
  ASSERT_EQ(::write(pty.master(), "tok-typed\n\x04", 11), 11);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(pty.echoes());
  const auto list = env.run({"auth", "list"});
  EXPECT_EQ(list.out, R"({"active":null,"identities":[{"account":"x","active":false,"name":"x","writePolicy":"allow"}]})"
                      "\n");
}

}  // namespace
