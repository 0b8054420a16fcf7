#include "brx_process.hpp"

#include "support/process_group.hpp"
#include "windows_probe.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace brx::e2e {
namespace {

namespace fs = std::filesystem;

// The search path of every program the tests start; wine's own tools are found there too.
const std::string kPath = "/usr/local/bin:/usr/bin:/bin";
const char* const kPathFolders[] = {"/usr/local/bin", "/usr/bin", "/bin"};

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The wine prefix the program runs in, absolute; empty when it is no Windows program.
const fs::path& wine_prefix() {
  static const fs::path prefix = [] {
    const std::string given = variable("BRX_E2E_WINE_PREFIX");
    return given.empty() ? fs::path() : fs::absolute(given).lexically_normal();
  }();
  return prefix;
}

// The wine on the search path the tests give it.
const std::string& wine_program() {
  static const std::string wine = [] {
    for (const char* folder : kPathFolders) {
      const fs::path candidate = fs::path(folder) / "wine";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    throw std::runtime_error("no wine on " + kPath);
  }();
  // Wine maps the system's shared data at one fixed address as a process starts; with our
  // children's address space laid out at random, now and then something already sits
  // there and wine fails at once. Laid out the same way every time (the setting passes
  // to every program started from here on), nothing ever does.
  static const bool fixed_layout = ::personality(::personality(0xffffffff) | ADDR_NO_RANDOMIZE) != -1;
  (void)fixed_layout;
  return wine;
}

// The program's argument and environment vectors, made before fork: the child may
// only exec.
class CommandLine {
 public:
  CommandLine(const std::map<std::string, std::string>& vars, std::vector<std::string> argv)
      : argv_text_(std::move(argv)) {
    for (const auto& [k, v] : vars) env_text_.push_back(k + "=" + v);
    for (auto& e : env_text_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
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

// A path's separators as Windows writes them.
std::string with_backslashes(std::string text) {
  std::ranges::replace(text, '/', '\\');
  return text;
}

}  // namespace

const std::string& program_under_test() {
  static const std::string program = [] {
    const std::string given = variable("BRX_E2E_PROGRAM");
    return given.empty() ? std::string(BRX_BINARY) : given;
  }();
  return program;
}

bool under_wine() { return !wine_prefix().empty(); }

BrxEnv::BrxEnv(std::string_view name) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  home_ = tmpl;
  fs::create_directories(data_home());
  if (under_wine()) {
    // A profile's AppData is its user's alone.
    for (const fs::path& dir : {home_ / "AppData", data_home()}) fs::permissions(dir, fs::perms::owner_all);
  }
  vars_["HOME"] = home_.string();
  vars_["XDG_DATA_HOME"] = data_home().string();
  vars_["PATH"] = kPath;
  if (under_wine()) {
    // The home's name is unique among the folders that exist: a link by that name is
    // one a test that died left behind.
    user_link_ = wine_prefix() / "drive_c" / "users" / home_.filename();
    std::error_code ec;
    fs::remove(user_link_, ec);
    fs::create_directory_symlink(home_, user_link_);
  }
}

BrxEnv::~BrxEnv() {
  std::error_code ec;
  if (!user_link_.empty()) fs::remove(user_link_, ec);
  fs::remove_all(home_, ec);
}

std::string BrxEnv::shown_path(const std::filesystem::path& path, Via via) const {
  if (!under_wine()) return path.string();
  const fs::path relative = path.lexically_relative(home_);
  if (via == Via::profile && !relative.empty() && !relative.string().starts_with("..")) {
    const std::string rest = relative == "." ? "" : "\\" + with_backslashes(relative.string());
    return "C:\\users\\" + home_.filename().string() + rest;
  }
  // Wine's Z: drive is the Unix root; the current folder it gives a program has its links resolved.
  return "Z:" + with_backslashes(fs::weakly_canonical(path).string());
}

std::vector<std::string> BrxEnv::command(const std::filesystem::path& program,
                                         const std::vector<std::string>& args) const {
  std::vector<std::string> argv;
  if (under_wine()) argv.push_back(wine_program());
  argv.push_back(program.string());
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::map<std::string, std::string> BrxEnv::environment() const {
  if (!under_wine()) return vars_;
  std::map<std::string, std::string> vars = vars_;
  // Wine keeps its own files under HOME, one folder for all runs; it gives the program
  // the profile's folders and a search path of its own instead. LocalAppData stands
  // for XDG_DATA_HOME there.
  vars.erase("XDG_DATA_HOME");
  vars["HOME"] = wine_prefix().parent_path().string();
  vars["PATH"] = kPath;
  vars["USER"] = home_.filename().string();
  vars["WINEPREFIX"] = wine_prefix().string();
  // Wine's hints on standard error would mix with the program's; outside a UTF-8
  // locale non-ASCII arguments and variables arrive garbled. A test may name another
  // UTF-8 locale, whose language wine makes the system's.
  vars["WINEDEBUG"] = "-all";
  if (!vars.contains("LC_ALL")) vars["LC_ALL"] = "C.UTF-8";
  return vars;
}

pid_t BrxEnv::start(const std::vector<std::string>& args, int stdin_fd, int output_fd,
                    const std::filesystem::path& program) const {
  CommandLine line(environment(), command(program.empty() ? fs::path(program_under_test()) : program, args));
  char** argv = line.argv();
  char** envp = line.envp();
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int out = output_fd >= 0 ? output_fd : quiet;
  const pid_t pid = fork();
  if (pid == 0) exec_with(stdin_fd, out, out, home_.c_str(), argv, envp);
  close(quiet);
  return pid;
}

pid_t BrxEnv::start_in_session(const std::vector<std::string>& args, const Session& session,
                               const std::filesystem::path& program) const {
  CommandLine line(environment(), command(program.empty() ? fs::path(program_under_test()) : program, args));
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
  return run_child(program_under_test(), args, stdin_text, {});
}

RunResult BrxEnv::run_with(const std::vector<std::string>& args, const Setup& setup,
                           const std::string& stdin_text) const {
  if (!setup.closed.empty() && under_wine()) {
    // The probe starts the program without those handles, the others its own.
    if (windows_probe().empty()) throw std::runtime_error("BRX_E2E_WINDOWS_PROBE names no program");
    std::string handles;
    for (const int fd : setup.closed) handles += std::to_string(fd);
    std::vector<std::string> through = {"without", handles, shown_path(program_under_test())};
    through.insert(through.end(), args.begin(), args.end());
    Setup rest = setup;
    rest.closed.clear();
    return run_child(windows_probe(), through, stdin_text, rest);
  }
  return run_child(program_under_test(), args, stdin_text, setup);
}

RunResult BrxEnv::run_program(const std::filesystem::path& program, const std::vector<std::string>& args) const {
  return run_child(program, args, {}, {});
}

RunResult BrxEnv::run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const std::string& stdin_text, const Setup& setup) const {
  RunResult r = run_once(program, args, stdin_text, setup);
  // On a loaded machine wine now and then ends a run with 1 and not a word, where the
  // program sent no request. The program under test never ends so (its codes are 0 and 2
  // to 8, and a crash has its panic line): such a run is taken for one wine did not start,
  // and started again, a few times at most.
  for (int again = 0; again < 3 && under_wine() && r.exit_code == 1 && r.out.empty() && r.err.empty(); ++again) {
    r = run_once(program, args, stdin_text, setup);
  }
  return r;
}

RunResult BrxEnv::run_once(const std::filesystem::path& program, const std::vector<std::string>& args,
                           const std::string& stdin_text, const Setup& setup) const {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // On the pipe itself, which the child's descriptor shares.
  if (setup.nonblocking_out) fcntl(out_pipe[1], F_SETFL, fcntl(out_pipe[1], F_GETFL) | O_NONBLOCK);
  CommandLine line(environment(), command(program, args));
  char** argv = line.argv();
  char** envp = line.envp();
  const fs::path* const files[] = {&setup.in, &setup.out, &setup.err};
  const int pipes[] = {in_pipe[0], out_pipe[1], err_pipe[1]};

  const pid_t pid = fork();
  if (pid == 0) {
    // Opened here: a FIFO's open waits for its other end.
    for (int i = 0; i < 3; ++i) {
      const int fd = files[i]->empty() ? pipes[i] : open(files[i]->c_str(), i == 0 ? O_RDONLY : O_WRONLY);
      if (fd < 0) _exit(125);
      dup2(fd, i);
    }
    for (const int fd : setup.closed) close(fd);
    if (setup.file_size_limit) {
      rlimit limit{};
      if (getrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
      limit.rlim_cur = static_cast<rlim_t>(*setup.file_size_limit);
      struct sigaction dfl{};
      dfl.sa_handler = SIG_DFL;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || sigaction(SIGXFSZ, &dfl, nullptr) != 0) _exit(125);
    }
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
  // A slow reader's: standard output is left alone until the program, having written
  // there, waits for the pipe to take more, or has ended (its standard error is closed).
  bool holding_out = setup.nonblocking_out;
  while (open_outputs > 0 || in_fd >= 0) {
    if (holding_out) {
      int queued = 0;
      const bool written = ioctl(out_pipe[0], FIONREAD, &queued) == 0 && queued > 0;
      holding_out = !(written && brx::test::asleep("/proc/" + std::to_string(pid))) && err_pipe[0] >= 0;
    }
    pollfd fds[3] = {{holding_out ? -1 : out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    if (poll(fds, 3, holding_out ? 5 : 200) < 0) break;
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
