// Times the grace of an ended package manager's group with many other processes on the
// machine: a group whose member ignores SIGTERM is waited for until the grace is over,
// then killed. What the waiting costs is what it asks of the kernel at each tick, not a
// pass over every process of the machine, so the CPU time stays flat as the processes
// around grow. Prints, for each count of idle processes started beside it, the grace's
// wall time and the CPU time the wait took.
//   build/bench/brx_bench_group [processes ...]   (default: 0 1000 3000)
#include "platform/process.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Idle processes beside the group, none of them in it nor a child of ours: the children
// of a process of their own group, which reports on the pipe once they are all there.
// That process's number, which is also its group's.
pid_t start_idle(int count) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t parent = ::fork();
  if (parent == 0) {
    ::setpgid(0, 0);
    for (int i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        for (;;) ::pause();
      }
      if (pid < 0) break;
    }
    (void)::write(ready[1], "", 1);
    for (;;) ::pause();
  }
  char done = 0;
  if (parent < 0 || ::read(ready[0], &done, 1) != 1) return -1;
  ::close(ready[0]);
  ::close(ready[1]);
  return parent;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {0, 1000, 3000};
  const brx::platform::RunLimits limits{.deadline = std::chrono::milliseconds(100),
                                        .stop_wait = std::chrono::seconds(2)};
  std::printf("%-12s %12s %12s\n", "processes", "grace wall", "grace CPU");
  for (const int count : counts) {
    const pid_t idle = start_idle(count);
    if (idle < 0) {
      std::fprintf(stderr, "could not start %d idle processes\n", count);
      return 1;
    }
    const double cpu0 = cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    const auto ran = brx::platform::run_program("sh", {"-c", "trap '' TERM; exec sleep 3600"}, limits);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = cpu_seconds() - cpu0;
    ::kill(-idle, SIGKILL);
    ::waitpid(idle, nullptr, 0);
    if (!ran || !ran->timed_out) {
      std::fprintf(stderr, "the run did not end past its deadline\n");
      return 1;
    }
    std::printf("%-12d %10.3f s %10.3f s\n", count, wall, cpu);
  }
  return 0;
}
