#include "platform/posix/group.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace brx::platform {
namespace {

// A decimal number at the start of the text, and where it ends; -1 when none.
long read_number(const char*& at, const char* end) noexcept {
  long n = -1;
  for (; at < end && *at >= '0' && *at <= '9'; ++at) n = (n < 0 ? 0 : n * 10) + (*at - '0');
  return n;
}

// Of the entry /proc/<pid>/stat, "pid (name) state ppid pgrp …": the state, when the
// process is in the group; 0 when it is not, or has ended meanwhile.
char state_in_group(const char* pid, pid_t group) noexcept {
  char path[64] = "/proc/";
  const std::size_t digits = std::strlen(pid);
  if (digits > sizeof path - sizeof "/proc//stat") return 0;
  std::memcpy(path + 6, pid, digits);
  std::memcpy(path + 6 + digits, "/stat", sizeof "/stat");
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n <= 0) return 0;
  // The name may hold anything, the last ')' ends it.
  const char* end = buf + n;
  const char* close = nullptr;
  for (const char* p = buf; p < end; ++p) {
    if (*p == ')') close = p;
  }
  if (close == nullptr || end - close < 4 || close[1] != ' ' || close[3] != ' ') return 0;
  const char state = close[2];
  const char* at = close + 4;
  if (read_number(at, end) < 0 || at == end || *at++ != ' ') return 0;  // the parent
  return read_number(at, end) == group ? state : 0;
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

bool member_is_stopped(pid_t group) noexcept {
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return false;
  bool stopped = false;
  alignas(dirent64) char entries[4096];
  for (ssize_t n; !stopped && (n = ::getdents64(proc, entries, sizeof entries)) > 0;) {
    for (ssize_t at = 0; !stopped && at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      const char* name_end = name + std::strlen(name);
      const char* digits_end = name;
      const long pid = read_number(digits_end, name_end);
      if (pid <= 0 || digits_end != name_end || pid == group) continue;
      stopped = state_in_group(name, group) == 'T';
    }
  }
  ::close(proc);
  return stopped;
}

}  // namespace brx::platform
