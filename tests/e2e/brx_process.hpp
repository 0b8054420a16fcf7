#pragma once
// Runs the program under test as a child process with a clean environment, its own
// temporary home and data folders, and the given standard input.
//
// The program under test is the brx of this build, or the one BRX_E2E_PROGRAM names (a
// sanitizer build's, say). With BRX_E2E_WINE_PREFIX also set, it is a Windows program,
// run as `wine <program> <args...>` in that prefix, whose server is already running
// (cmake/windows/wine-run PREFIX --start). Each home is then a user's profile folder of
// its own: the program runs as a user named as the home folder is, and the prefix's
// C:\users\<name> is a link to the home while the BrxEnv lives; LocalAppData is
// AppData/Local there.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brx::e2e {

// The program the tests run: a path.
const std::string& program_under_test();
// Whether it is a Windows program run under wine.
bool under_wine();

// Where the program keeps its credentials under the home folder it is given (its
// data folder is data/ there, or the profile's AppData/Local under wine).
inline const std::string kCredentials = under_wine() ? "AppData/Local/brx/credentials" : "data/brx/credentials";

struct RunResult {
  int exit_code = -1;  // -1 when the child did not exit normally
  int term_signal = 0;  // the signal that ended the child, 0 when it exited
  std::string out;
  std::string err;
};

// How the program came to a path in the home, which decides how a Windows program names it.
enum class Via {
  folder,   // as an absolute path or from its current folder, which is the home: Z:\tmp\... under wine
  profile,  // through the user's known folders: C:\users\<name>\... under wine
};

class BrxEnv {
 public:
  // A fresh temporary home, its name starting with `name`, and XDG_DATA_HOME in it;
  // nothing inherited but PATH.
  explicit BrxEnv(std::string_view name = "brx-e2e");
  ~BrxEnv();
  BrxEnv(const BrxEnv&) = delete;
  BrxEnv& operator=(const BrxEnv&) = delete;

  void set(const std::string& name, const std::string& value) { vars_[name] = value; }
  void unset(const std::string& name) { vars_.erase(name); }
  std::optional<std::string> get(const std::string& name) const {
    const auto it = vars_.find(name);
    return it == vars_.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path data_home() const { return home_ / (under_wine() ? "AppData/Local" : "data"); }
  std::filesystem::path credentials_file() const { return home_ / kCredentials; }
  // The path as the program names it: the path itself, or under wine its Windows form.
  std::string shown_path(const std::filesystem::path& path, Via via = Via::folder) const;

  RunResult run(const std::vector<std::string>& args, const std::string& stdin_text = {}) const;

  // How a run's standard descriptors differ from the pipes of an ordinary run, and what
  // it starts with besides. What does not come through the run's pipes is not in its result.
  struct Setup {
    std::filesystem::path in{};   // standard input read from this file: a device such as /dev/zero, a FIFO
    std::filesystem::path out{};  // standard output written to this file, which exists: /dev/full, say
    std::filesystem::path err{};  // standard error so
    // Not open as the program starts, among 0, 1 and 2, as a parent that closed them
    // leaves them. A Windows program is started without those standard handles instead,
    // by the Windows probe (windows_probe.hpp), as a parent that has none to give.
    std::vector<int> closed{};
    // Standard output a pipe in non-blocking mode, as some parents hand out, not read
    // until the program, having written there, waits for it to take more, or has ended:
    // a reader slower than the program.
    bool nonblocking_out = false;
    // The soft RLIMIT_FSIZE, with SIGXFSZ at its default action, as `ulimit -f` leaves them.
    std::optional<std::size_t> file_size_limit{};
  };
  RunResult run_with(const std::vector<std::string>& args, const Setup& setup,
                     const std::string& stdin_text = {}) const;
  // Another program run as the program under test is (a copy of it, say).
  RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args) const;
  // Starts the program (or another, run as it is) with that descriptor (a terminal, say)
  // as standard input, and the other as its standard output and error, thrown away when
  // none; the caller signals and waits for the process.
  pid_t start(const std::vector<std::string>& args, int stdin_fd, int output_fd = -1,
              const std::filesystem::path& program = {}) const;

  // Where a program started in a session of its own reads and writes.
  struct Session {
    std::filesystem::path terminal{};  // becomes the session's controlling terminal
    std::filesystem::path out{};       // standard output, a file
    std::filesystem::path err{};       // standard error, a file; the terminal when empty
    std::filesystem::path in{};        // standard input; the terminal when empty
    // Another process group holds the terminal's foreground, as after "&" at a shell.
    bool background = false;
    // Ignored from the start, as a harness or daemon may leave them: the setting survives exec.
    std::vector<int> ignored{};
  };
  // Starts the program (brx when empty) as the leader of a new session, as a login
  // shell is; the caller signals and waits for the process.
  pid_t start_in_session(const std::vector<std::string>& args, const Session& session,
                         const std::filesystem::path& program = {}) const;

 private:
  RunResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::string& stdin_text, const Setup& setup) const;
  RunResult run_once(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::string& stdin_text, const Setup& setup) const;
  // The argument vector that runs the program so, and the environment it gets.
  std::vector<std::string> command(const std::filesystem::path& program, const std::vector<std::string>& args) const;
  std::map<std::string, std::string> environment() const;

  std::filesystem::path home_;
  std::map<std::string, std::string> vars_;
  std::filesystem::path user_link_;  // under wine: <prefix>/drive_c/users/<name>, a link to the home
};

}  // namespace brx::e2e
