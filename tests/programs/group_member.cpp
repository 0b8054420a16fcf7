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
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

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
  return 2;
}
