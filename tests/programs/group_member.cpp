// Members of a process group that are hard to see end, for the tests of brx update's
// children. All ignore SIGTERM, and write a line to the file named by their first
// argument once they are under way.
//   group_member thread READY        its first thread ends while another runs on: the
//                                    kernel reports its end only once its last thread
//                                    has, while /proc shows its first thread a zombie
//   group_member hop READY BEATS     hands itself on every 10 ms, by fork and exit, and
//                                    appends a byte to BEATS at each hand-over
//   group_member join READY [stop]   moves itself into its parent's process group, then
//                                    stops itself when told to, and runs on
//   group_member thread-fork READY   starts, from a thread other than its first, a child
//                                    that stops itself
//   group_member relay READY LEADER BRX
//                                    started by `setsid` from the leader, which has left it
//                                    the pipes: once the leader has ended, waits until BRX's
//                                    terminal is in the foreground of BRX's group again,
//                                    says so on standard error, and holds the pipes until
//                                    BRX has ended
#include "support/wait.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void* run_on(void*) {
  for (;;) ::sleep(1);
}

void* fork_a_stopping_child(void*) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::raise(SIGSTOP);
    for (;;) ::pause();
  }
  return run_on(nullptr);
}

// A line, so that a test waiting for a whole line sees it whole.
bool create(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  return fd >= 0 && ::write(fd, "\n", 1) == 1 && ::close(fd) == 0;
}

// Whether the process's terminal has the process's group in its foreground, from its
// entry in /proc: "pid (name) state ppid pgrp session tty tpgid …". False once it has ended.
bool holds_its_terminal(const std::string& pid) {
  const int fd = ::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  buf[n] = '\0';
  const char* at = std::strrchr(buf, ')');
  long fields[6] = {};
  for (long& field : fields) {
    at = at == nullptr ? nullptr : std::strchr(at + 1, ' ');
    if (at == nullptr) return false;
    field = std::strtol(at + 1, nullptr, 10);  // the state reads as 0
  }
  return fields[5] > 0 && fields[5] == fields[2];
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGTERM, SIG_IGN);
  if (argc == 3 && std::strcmp(argv[1], "thread") == 0) {
    pthread_t other;
    if (::pthread_create(&other, nullptr, run_on, nullptr) != 0 || !create(argv[2])) return 1;
    ::pthread_exit(nullptr);
  }
  if (argc == 4 && std::strcmp(argv[1], "hop") == 0) {
    if (!create(argv[2])) return 1;
    for (;;) {
      ::usleep(10'000);
      const pid_t next = ::fork();
      if (next < 0) return 1;
      if (next > 0) ::_exit(0);
      const int beats = ::open(argv[3], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (beats >= 0) {
        (void)::write(beats, ".", 1);
        ::close(beats);
      }
    }
  }
  if (argc == 3 && std::strcmp(argv[1], "thread-fork") == 0) {
    pthread_t other;
    if (::pthread_create(&other, nullptr, fork_a_stopping_child, nullptr) != 0 || !create(argv[2])) return 1;
    run_on(nullptr);
  }
  if ((argc == 3 || (argc == 4 && std::strcmp(argv[3], "stop") == 0)) && std::strcmp(argv[1], "join") == 0) {
    if (::setpgid(0, ::getpgid(::getppid())) != 0 || !create(argv[2])) return 1;
    if (argc == 4) ::raise(SIGSTOP);
    for (;;) ::pause();
  }
  if (argc == 5 && std::strcmp(argv[1], "relay") == 0) {
    const pid_t leader = std::atoi(argv[3]);
    if (!create(argv[2])) return 1;
    if (!brx::test::eventually([&] { return ::kill(leader, 0) != 0 && errno == ESRCH; })) return 1;
    if (!brx::test::eventually([&] { return holds_its_terminal(argv[4]); })) return 1;
    constexpr char kBack[] = "the terminal is back\n";
    if (::write(STDERR_FILENO, kBack, sizeof kBack - 1) != sizeof kBack - 1) return 1;
    return brx::test::eventually([&] { return ::access(("/proc/" + std::string(argv[4])).c_str(), F_OK) != 0; }) ? 0 : 1;
  }
  return 2;
}
