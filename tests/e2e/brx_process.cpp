#include "brx_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace brx::e2e {
namespace {

// The program's argument and environment vectors, made before fork: the child may
// only exec.
class CommandLine {
 public:
  CommandLine(const std::map<std::string, std::string>& vars, const std::vector<std::string>& args,
              const std::string& program = BRX_BINARY) {
    for (const auto& [k, v] : vars) env_text_.push_back(k + "=" + v);
    for (auto& e : env_text_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
    argv_text_.push_back(program);
    argv_text_.insert(argv_text_.end(), args.begin(), args.end());
    for (auto& a : argv_text_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
  }
  CommandLine(const CommandLine&) = delete;  // the vectors point into the texts
  CommandLine& operator=(const CommandLine&) = delete;
  char** argv() { return argv_.data(); }
  char** envp() { return envp_.data(); }

 private:
  std::vector<std::string> env_text_;
  std::vector<std::string> argv_text_;
  std::vector<char*> envp_;
  std::vector<char*> argv_;
};

// In a forked child: the descriptors become standard input, output and error, and the
// program runs in the folder. Only calls that are safe between fork and exec.
[[noreturn]] void exec_with(int in, int out, int err, const char* folder, char** argv, char** envp) {
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (chdir(folder) != 0) _exit(126);
  execve(argv[0], argv, envp);
  _exit(127);
}

}  // namespace

BrxEnv::BrxEnv() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "brx-e2e-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  home_ = tmpl;
  std::filesystem::create_directories(data_home());
  vars_["HOME"] = home_.string();
  vars_["XDG_DATA_HOME"] = data_home().string();
  vars_["PATH"] = "/usr/local/bin:/usr/bin:/bin";
}

BrxEnv::~BrxEnv() {
  std::error_code ec;
  std::filesystem::remove_all(home_, ec);
}

pid_t BrxEnv::start(const std::vector<std::string>& args, int stdin_fd) const {
  CommandLine line(vars_, args);
  char** argv = line.argv();
  char** envp = line.envp();
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = fork();
  if (pid == 0) exec_with(stdin_fd, quiet, quiet, home_.c_str(), argv, envp);
  close(quiet);
  return pid;
}

pid_t BrxEnv::start_in_session(const std::vector<std::string>& args, const Session& session,
                               const std::filesystem::path& program) const {
  CommandLine line(vars_, args, program.empty() ? std::string(BRX_BINARY) : program.string());
  char** argv = line.argv();
  char** envp = line.envp();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // Only calls that are safe between fork and exec from here on.
  if (setsid() < 0) _exit(125);
  // Close-on-exec, all of them: the program gets its copies on 0, 1 and 2 alone.
  const int tty = open(session.terminal.c_str(), O_RDWR | O_CLOEXEC);
  if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(125);
  if (session.background) {
    const pid_t holder = fork();
    if (holder == 0) {
      // Holds the foreground until our session's leader ends, whose hangup ends it too.
      close(tty);
      struct sigaction dfl{};
      dfl.sa_handler = SIG_DFL;
      sigaction(SIGHUP, &dfl, nullptr);
      setpgid(0, 0);
      for (;;) pause();
    }
    if (holder < 0 || setpgid(holder, holder) != 0 || tcsetpgrp(tty, holder) != 0) _exit(125);
  }
  constexpr int kWrite = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  const int in = session.in.empty() ? tty : open(session.in.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open(session.out.c_str(), kWrite, 0600);
  const int err = session.err.empty() ? tty : open(session.err.c_str(), kWrite, 0600);
  if (in < 0 || out < 0 || err < 0) _exit(125);
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  for (const int sig : session.ignored) {
    if (sigaction(sig, &ignore, nullptr) != 0) _exit(125);
  }
  exec_with(in, out, err, home_.c_str(), argv, envp);
}

RunResult BrxEnv::run(const std::vector<std::string>& args, const std::string& stdin_text) const {
  return run_child(args, stdin_text, nullptr);
}

RunResult BrxEnv::run_with_stdin_file(const std::vector<std::string>& args,
                                      const std::filesystem::path& stdin_file) const {
  return run_child(args, {}, &stdin_file);
}

RunResult BrxEnv::run_child(const std::vector<std::string>& args, const std::string& stdin_text,
                            const std::filesystem::path* stdin_file) const {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  CommandLine line(vars_, args);
  char** argv = line.argv();
  char** envp = line.envp();

  const pid_t pid = fork();
  if (pid == 0) {
    if (stdin_file != nullptr) {
      const int in = open(stdin_file->c_str(), O_RDONLY);
      if (in < 0) _exit(125);
      dup2(in, 0);
    } else {
      dup2(in_pipe[0], 0);
    }
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (chdir(home_.c_str()) != 0) _exit(126);
    execve(argv[0], argv, envp);
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Feed stdin in the background of the poll loop; a child that never reads must not block us.
  signal(SIGPIPE, SIG_IGN);
  std::size_t fed = 0;
  int in_fd = in_pipe[1];
  if (stdin_text.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int open_outputs = 2;
  while (open_outputs > 0 || in_fd >= 0) {
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    if (poll(fds, 3, 200) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buf[65536];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        (i == 0 ? out_pipe[0] : err_pipe[0]) = -1;
        --open_outputs;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      }
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = write(in_fd, stdin_text.data() + fed, stdin_text.size() - fed);
      if (n > 0) fed += static_cast<std::size_t>(n);
      if (n < 0 || fed == stdin_text.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (out_pipe[0] >= 0) close(out_pipe[0]);
  if (err_pipe[0] >= 0) close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  return result;
}

}  // namespace brx::e2e
