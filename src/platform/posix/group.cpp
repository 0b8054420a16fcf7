#include "platform/posix/group.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace brx::platform {
namespace {

// A decimal number at the start of the text, and where it ends; -1 when none.
long read_number(const char*& at, const char* end) noexcept {
  long n = -1;
  for (; at < end && *at >= '0' && *at <= '9'; ++at) n = (n < 0 ? 0 : n * 10) + (*at - '0');
  return n;
}

// Of the entry /proc/<pid>/stat, "pid (name) state ppid pgrp session …", what the look
// for a stopped member needs.
struct StatEntry {
  char state = 0;  // 0 when the process has ended meanwhile
  long pgrp = -1;
  long session = -1;
};

// The entry of the process whose folder of /proc is open.
StatEntry read_stat(int process) noexcept {
  const int fd = ::openat(process, "stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n <= 0) return {};
  // The name may hold anything, the last ')' ends it.
  const char* end = buf + n;
  const char* close = nullptr;
  for (const char* p = buf; p < end; ++p) {
    if (*p == ')') close = p;
  }
  if (close == nullptr || end - close < 4 || close[1] != ' ' || close[3] != ' ') return {};
  StatEntry entry;
  const char* at = close + 4;
  if (read_number(at, end) < 0 || at == end || *at++ != ' ') return {};  // the parent
  entry.pgrp = read_number(at, end);
  if (entry.pgrp < 0 || at == end || *at++ != ' ') return {};
  entry.session = read_number(at, end);
  if (entry.session < 0) return {};
  entry.state = close[2];
  return entry;
}

// Calls f with the name of each entry of the open folder that is a number (a process's,
// a thread's).
template <class F>
void for_each_numbered(int folder, F&& f) {
  alignas(dirent64) char entries[4096];
  for (ssize_t n; (n = ::getdents64(folder, entries, sizeof entries)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      const char* name_end = name + std::strlen(name);
      const char* digits_end = name;
      if (read_number(digits_end, name_end) <= 0 || digits_end != name_end) continue;
      f(name);
    }
  }
}

// Adds the children of the process whose folder of /proc is open: those of each of its
// threads, listed apart.
void add_children(int process, std::vector<pid_t>& to_look_at) {
  const int tasks = ::openat(process, "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tasks < 0) return;
  for_each_numbered(tasks, [&](const char* tid) {
    char path[64];
    const std::size_t digits = std::strlen(tid);
    if (digits > sizeof path - sizeof "/children") return;
    std::memcpy(path, tid, digits);
    std::memcpy(path + digits, "/children", sizeof "/children");
    const int fd = ::openat(tasks, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string listed;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      listed.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Numbers apart by a blank each.
    for (const char *at = listed.data(), *end = at + listed.size(); at < end;) {
      if (const long pid = read_number(at, end); pid > 0) to_look_at.push_back(static_cast<pid_t>(pid));
      if (at < end) ++at;
    }
  });
  ::close(tasks);
}

}  // namespace

bool adopt_orphans() noexcept { return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0; }

int reap_ended_children(pid_t leader, Reaped& reaped) noexcept {
  for (;;) {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid > 0) {
      if (pid == leader) reaped = {true, status};
      continue;
    }
    if (pid < 0 && errno == EINTR) continue;
    // No child left at all, yet the leader was never ours to reap.
    if (pid < 0 && !reaped.leader) return errno;
    return 0;
  }
}

bool group_is_gone(pid_t group) noexcept { return ::kill(-group, 0) != 0 && errno == ESRCH; }

int leader_stopped_by(pid_t leader) noexcept {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(leader), &info, WSTOPPED | WNOHANG | WNOWAIT) != 0) return 0;
  return info.si_pid == leader && info.si_code == CLD_STOPPED ? info.si_status : 0;
}

bool leader_runs(pid_t leader) noexcept {
  siginfo_t info{};
  // Not ours (reaped) fails; a zombie is told by its number; a running one leaves none.
  return ::waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

bool leader_left_group(pid_t leader) noexcept { return leader_runs(leader) && ::getpgid(leader) != leader; }

bool member_is_stopped(pid_t group) {
  std::vector<pid_t> to_look_at;
  if (const int self = ::open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC); self >= 0) {
    add_children(self, to_look_at);
    ::close(self);
  }
  const pid_t session = ::getsid(0);
  while (!to_look_at.empty()) {
    const pid_t pid = to_look_at.back();
    to_look_at.pop_back();
    char path[32] = "/proc/";
    const auto [digits_end, ec] = std::to_chars(path + 6, path + sizeof path - 1, pid);
    if (ec != std::errc{}) continue;
    *digits_end = '\0';
    const int process = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (process < 0) continue;  // ended meanwhile
    const StatEntry entry = read_stat(process);
    const bool stopped = pid != group && entry.pgrp == group && entry.state == 'T';
    // Nothing below a process of another session is of the group: a group lies within
    // one session, and no process joins a session it has left.
    if (!stopped && entry.session == session) add_children(process, to_look_at);
    ::close(process);
    if (stopped) return true;
  }
  return false;
}

}  // namespace brx::platform
