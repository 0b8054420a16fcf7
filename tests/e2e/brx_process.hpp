#pragma once
// Runs the built brx binary as a child process with a clean environment, its own
// temporary home and data folders, and the given standard input.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brx::e2e {

// Where the program keeps its credentials under the home folder it is given (its
// data folder is data/ there).
inline const std::string kCredentials = "data/brx/credentials";

struct RunResult {
  int exit_code = -1;  // -1 when the child did not exit normally
  int term_signal = 0;  // the signal that ended the child, 0 when it exited
  std::string out;
  std::string err;
};

class BrxEnv {
 public:
  BrxEnv();  // fresh temporary HOME and XDG_DATA_HOME; nothing inherited but PATH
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
  std::filesystem::path data_home() const { return home_ / "data"; }
  std::filesystem::path credentials_file() const { return home_ / kCredentials; }

  RunResult run(const std::vector<std::string>& args, const std::string& stdin_text = {}) const;
  // Standard input read from a file instead: a device such as /dev/zero, a FIFO.
  RunResult run_with_stdin_file(const std::vector<std::string>& args, const std::filesystem::path& stdin_file) const;
  // Starts the program with that descriptor (a terminal, say) as standard input and
  // its output thrown away; the caller signals and waits for the process.
  pid_t start(const std::vector<std::string>& args, int stdin_fd) const;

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
  RunResult run_child(const std::vector<std::string>& args, const std::string& stdin_text,
                      const std::filesystem::path* stdin_file) const;

  std::filesystem::path home_;
  std::map<std::string, std::string> vars_;
};

}  // namespace brx::e2e
