// What brx's wait for a package manager's group costs with many other processes on the
// machine, on its two roads:
//   grace  a group whose member ignores SIGTERM is waited for until the grace is over,
//          then killed; each tick asks the kernel about the group alone;
//   run    a package manager that runs for a while and exits by itself; now and then
//          brx looks for a stopped process of its group among its own descendants.
// Neither passes over every process of the machine, so the CPU time stays flat as the
// idle processes around grow. Prints, for each count of idle processes, each road's wall
// time and the CPU time brx took.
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

// Idle processes beside the group, none of them in it nor among our descendants: the
// children of a process of its own group that an intermediate one started and left, so
// that it was orphaned before we became the reaper of our orphans. Told a count on its
// pipe, it has that many children and answers; it ends its group once the pipe closes.
class IdlePool {
 public:
  IdlePool() {
    int orders[2];
    int answers[2];
    if (::pipe(orders) != 0 || ::pipe(answers) != 0) return;
    const pid_t between = ::fork();
    if (between == 0) {
      if (::fork() == 0) {
        ::close(orders[1]);
        ::close(answers[0]);
        serve(orders[0], answers[1]);
      }
      ::_exit(0);
    }
    ::close(orders[0]);
    ::close(answers[1]);
    orders_ = orders[1];
    answers_ = answers[0];
    if (between > 0) ::waitpid(between, nullptr, 0);
  }
  ~IdlePool() {
    if (orders_ >= 0) ::close(orders_);
    if (answers_ >= 0) ::close(answers_);
  }
  IdlePool(const IdlePool&) = delete;
  IdlePool& operator=(const IdlePool&) = delete;

  // Whether the pool now holds that many idle processes (never fewer than before).
  bool grow_to(int count) const {
    int started = 0;
    return ::write(orders_, &count, sizeof count) == sizeof count &&
           ::read(answers_, &started, sizeof started) == sizeof started && started >= count;
  }

 private:
  [[noreturn]] static void serve(int orders, int answers) {
    ::setpgid(0, 0);
    int started = 0;
    for (int count = 0; ::read(orders, &count, sizeof count) == sizeof count;) {
      for (; started < count; ++started) {
        const pid_t pid = ::fork();
        if (pid == 0) {
          for (;;) ::pause();
        }
        if (pid < 0) break;
      }
      if (::write(answers, &started, sizeof started) != sizeof started) break;
    }
    ::kill(0, SIGKILL);
    ::_exit(0);
  }

  int orders_ = -1;
  int answers_ = -1;
};

struct Measured {
  double wall = 0;
  double cpu = 0;
};

template <class F>
Measured measure(F&& run) {
  const double cpu0 = cpu_seconds();
  const auto t0 = std::chrono::steady_clock::now();
  if (!run()) return {-1, -1};
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), cpu_seconds() - cpu0};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {0, 1000, 3000};
  // Started before the first run makes us the reaper of our orphans.
  const IdlePool pool;
  const brx::platform::RunLimits grace{.deadline = std::chrono::milliseconds(100), .stop_wait = std::chrono::seconds(2)};
  std::printf("%-12s %12s %12s %12s %12s\n", "processes", "grace wall", "grace CPU", "run wall", "run CPU");
  for (const int count : counts) {
    if (!pool.grow_to(count)) {
      std::fprintf(stderr, "could not start %d idle processes\n", count);
      return 1;
    }
    const Measured ended = measure([&] {
      const auto ran = brx::platform::run_program("sh", {"-c", "trap '' TERM; exec sleep 3600"}, grace);
      return ran && ran->timed_out;
    });
    const Measured ran = measure([] {
      const auto r = brx::platform::run_program("sleep", {"5"});
      return r && r->exit_code == 0;
    });
    if (ended.wall < 0 || ran.wall < 0) {
      std::fprintf(stderr, "a run did not end as it should have\n");
      return 1;
    }
    std::printf("%-12d %10.3f s %10.3f s %10.3f s %10.3f s\n", count, ended.wall, ended.cpu, ran.wall, ran.cpu);
  }
  return 0;
}
