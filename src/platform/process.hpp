#pragma once
// Running another program and collecting what it prints. No shell is involved: the
// arguments reach the program exactly as given.
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace brx::platform {

struct ProcessResult {
  std::optional<int> exit_code;  // none when the process ended without one (a signal)
  std::string out;               // the last RunLimits::keep_bytes of each stream
  std::string err;
  bool timed_out = false;  // the deadline passed and the program's process group was ended
  bool out_truncated = false;  // more was written on standard output than was kept
  bool err_truncated = false;
  // The signal that ended the process, by the name the C headers give it ("SIGKILL"),
  // when one did; Windows ends no process by a signal.
  std::optional<std::string> signal{};
  // The program stopped on this signal (a read of the terminal it was not given, Ctrl-Z,
  // say), named so, and its process group was ended at once, as past the deadline:
  // nothing would ever continue it.
  std::optional<std::string> stopped_by{};
  // Another process of its group stopped so (on which signal, nothing tells), and the
  // group was ended so: the program would have waited for it until the deadline.
  bool stopped_member = false;
  // Ended by us, the program had still not ended when RunLimits::kill_wait was over: the
  // system holds it (in a wait no signal breaks, on a network mount that no longer
  // answers, say) and ends it only once it lets it go, if ever. No exit status is known.
  bool did_not_end = false;
};

// How long a program may take and how much of its output is kept. A package
// manager may leave a background process holding our pipes, or print without end;
// neither may hang the caller or fill its memory.
struct RunLimits {
  // The whole run: an upgrade may download and build for minutes, never for this long.
  std::chrono::milliseconds deadline = std::chrono::minutes(10);
  // After the program itself has exited, what its leftover children still write.
  std::chrono::milliseconds linger = std::chrono::milliseconds(500);
  // The grace between SIGTERM and SIGKILL once the deadline has passed or the program has
  // stopped, or once an interrupt ends us; the group's end ends it sooner.
  std::chrono::milliseconds stop_wait = std::chrono::seconds(2);
  // How long a program killed once the grace is over may take to end: the system ends a
  // killed process at once, but for one it holds in such a wait.
  std::chrono::milliseconds kill_wait = std::chrono::seconds(5);
  // The callers show at most 2,000 bytes from the end of the trimmed output, look for
  // Scoop's refusal among its last lines and read a version document of some forty
  // bytes; this leaves ample room for the white space that trimming removes.
  std::size_t keep_bytes = 64 * 1024;
};

// Runs the program (a bare name is looked up in the folders of the search path named from
// its root, platform/search_path.hpp; a name with a folder, or on Windows a drive, is used
// as the path) in a process group of its own with an empty standard input, every signal at
// its default action and none blocked, and our environment but for the search path, which
// holds those folders alone (child_search_path says why; with none, an empty one on
// Windows, the system's default on POSIX, where an empty one is the current folder); keeps
// the tail of its standard output and standard error, and waits for it within the limits.
// When our standard input is our controlling terminal and we hold its foreground, the
// program's group holds it while it runs, as a shell's job does, so that it may ask its
// user at the terminal. Fails with the system's description when the program cannot be
// started.
std::expected<ProcessResult, std::string> run_program(const std::string& program,
                                                      const std::vector<std::string>& args,
                                                      const RunLimits& limits = {});

// Puts SIGCHLD back to its default action, from start-up on. Inherited as ignored (the
// setting survives exec, and a harness or daemon may leave it so), it has the system
// reap our children for nobody, and no exit status is left to read. Nothing to do on
// Windows.
void default_sigchld() noexcept;

// The canonical path of the running program (absolute, links resolved; on Windows in
// the extended-length form, \\?\C:\…).
std::expected<std::string, std::string> current_executable_path();

}  // namespace brx::platform
