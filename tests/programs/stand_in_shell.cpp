// A job-control shell's part, for the tests of a job stopped at the terminal: run with
// its controlling terminal as standard input (it leads the session),
//   stand_in_shell REPORT THEN PROGRAM [ARG...]
// it runs the program as a job in the foreground, in a group of its own, with the same
// standard streams. Once the job has stopped (Ctrl-Z typed at the terminal), or has lent
// the terminal to another group, which the shell then stops, the shell takes the terminal
// back as a shell does when its job stops, with settings of its own (a line editor's: no
// echo, no lines). THEN is what it does next: "kill" ends the stopped job as `kill %1`
// does (SIGTERM, then SIGCONT, to its group); otherwise it continues the job in the
// background and then "-N" sends signal N to the job, and anything else is a file it
// creates (for the job's child to wait for). Job-control signals ignored when the shell
// started stay ignored in the job, as a shell leaves them. Once the job has ended it
// writes one line to REPORT: how the job ended, whose the terminal is then, and whether
// its settings are still the shell's,
//   exit 0; the terminal is the shell's, as the shell set it
// and exits with 0; any other exit code is a step that failed, named on standard error.
#include "support/pty.hpp"
#include "support/wait.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// The shell's own; its job gets them back at their defaults.
constexpr int kJobControlSignals[] = {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT};

int failed(const char* step) {
  std::fprintf(stderr, "stand_in_shell: %s: %s\n", step, std::strerror(errno));
  return 125;
}

std::string ended_text(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "stopped " + std::to_string(WSTOPSIG(status));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const char* report = argv[1];
  const std::string then = argv[2];
  bool ignored_at_start[std::size(kJobControlSignals)]{};
  for (std::size_t i = 0; i < std::size(kJobControlSignals); ++i) {
    ignored_at_start[i] = ::signal(kJobControlSignals[i], SIG_IGN) == SIG_IGN;
  }
  const pid_t shell = ::getpgrp();

  const pid_t job = ::fork();
  if (job < 0) return failed("fork");
  if (job == 0) {
    // Should the shell be ended (a test that failed), its job goes with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::setpgid(0, 0) != 0 || ::tcsetpgrp(STDIN_FILENO, ::getpid()) != 0) ::_exit(125);
    for (std::size_t i = 0; i < std::size(kJobControlSignals); ++i) {
      if (!ignored_at_start[i]) ::signal(kJobControlSignals[i], SIG_DFL);
    }
    ::execvp(argv[3], argv + 3);
    ::_exit(127);
  }
  // Both sides, as a shell does, whichever runs first.
  ::setpgid(job, job);
  if (::tcsetpgrp(STDIN_FILENO, job) != 0) return failed("give the terminal to the job");

  int status = 0;
  const auto lent = [&] {
    const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
    return foreground != shell && foreground != job;
  };
  bool ended = false;
  const auto stopped = [&] {
    if (::waitpid(job, &status, WNOHANG | WUNTRACED) != job) return false;
    ended = !WIFSTOPPED(status);
    return true;
  };
  if (!brx::test::eventually([&] { return lent() || stopped(); }) || ended) {
    std::fprintf(stderr, "stand_in_shell: the job neither stopped nor lent the terminal\n");
    return 3;
  }
  if (!WIFSTOPPED(status)) {
    if (::kill(job, SIGSTOP) != 0) return failed("stop the job");
    if (::waitpid(job, &status, WUNTRACED) != job || !WIFSTOPPED(status)) return failed("see the job stop");
  }
  if (::tcsetpgrp(STDIN_FILENO, shell) != 0) return failed("take the terminal");
  termios own{};
  if (::tcgetattr(STDIN_FILENO, &own) != 0) return failed("read the settings");
  own.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &own) != 0 || ::tcgetattr(STDIN_FILENO, &own) != 0) {
    return failed("set the settings");
  }

  if (then == "kill") {
    if (::kill(-job, SIGTERM) != 0 || ::kill(-job, SIGCONT) != 0) return failed("end the job");
  } else if (::kill(job, SIGCONT) != 0) {
    return failed("continue the job");
  } else if (then.starts_with('-')) {
    if (::kill(job, std::atoi(then.c_str() + 1)) != 0) return failed("signal the job");
  } else {
    const int fd = ::open(then.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::close(fd) != 0) return failed("create the file");
  }
  // A job that stops again (on a read of the terminal from the background, say) is reported so.
  if (::waitpid(job, &status, WUNTRACED) != job) return failed("wait for the job");

  const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
  const char* whose = foreground == shell ? "the shell's" : foreground == job ? "the job's" : "another group's";
  termios now{};
  const bool own_settings = ::tcgetattr(STDIN_FILENO, &now) == 0 && brx::test::same_settings(now, own);
  const std::string line = ended_text(status) + "; the terminal is " + whose + ", " +
                           (own_settings ? "as the shell set it" : "set otherwise") + "\n";
  const int fd = ::open(report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::close(fd) != 0) {
    return failed("write the report");
  }
  return 0;
}
