#pragma once
// brx.exe at a console: wine makes one of a pseudo-terminal that standard input, output
// and error all are. Wine's console has the terminal to itself while the program runs
// (its own echo off) and echoes what it reads as the console's input mode says. It also
// leaves the terminal's signal keys on, so Ctrl-Z, the console's end of input, would be
// the terminal's SIGTSTP: they go off once the console has the terminal.
#include "brx_process.hpp"
#include "support/pty.hpp"
#include "support/wait.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brx::e2e {

class AtAConsole {
 public:
  AtAConsole() = default;
  ~AtAConsole() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  AtAConsole(const AtAConsole&) = delete;
  AtAConsole& operator=(const AtAConsole&) = delete;

  // Starts the program (brx, or another run as it is) at the console; true once the
  // console has the terminal.
  bool start(const std::vector<std::string>& args, const std::filesystem::path& program = {}) {
    if (!pty_.ok() || pty_.other_side() < 0) return false;
    pid_ = env_.start(args, pty_.other_side(), pty_.other_side(), program);
    if (pid_ <= 0 || !pty_.stops_echoing()) return false;
    termios t{};
    if (::tcgetattr(pty_.other_side(), &t) != 0) return false;
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    return ::tcsetattr(pty_.other_side(), TCSANOW, &t) == 0;
  }

  BrxEnv& env() { return env_; }
  brx::test::Pty& pty() { return pty_; }
  pid_t pid() const { return pid_; }
  // Whether the console shows the text within the bound, wherever the console broke its
  // lines (at its width) and whatever cursor and erase sequences it put in.
  bool shows_text(std::string_view text) {
    return brx::test::eventually([&] {
      (void)pty_.shows("");
      return console_text().find(text) != std::string::npos;
    });
  }
  // What the console has shown, its lines joined and its control sequences left out.
  std::string console_text() const {
    std::string text;
    const std::string& seen = pty_.seen();
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (seen[i] == '\x1b' && i + 1 < seen.size() && seen[i + 1] == '[') {
        for (i += 2; i < seen.size() && !(seen[i] >= '@' && seen[i] <= '~'); ++i) {
        }
      } else if (seen[i] != '\r' && seen[i] != '\n') {
        text += seen[i];
      }
    }
    return text;
  }
  // The exit code once the program has ended; none when it did not end within the bound.
  std::optional<int> exit_code() {
    int status = 0;
    if (!brx::test::eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; })) return std::nullopt;
    pid_ = -1;
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

 private:
  brx::test::Pty pty_;
  BrxEnv env_;
  pid_t pid_ = -1;
};

}  // namespace brx::e2e
