#include "platform/group.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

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
char state_in_group(const char* pid, int group) noexcept {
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

GroupLook look_through_group(int group) noexcept {
  GroupLook look;
  const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) {
    look.live = true;
    return look;
  }
  alignas(dirent64) char entries[4096];
  for (;;) {
    const ssize_t n = ::getdents64(proc, entries, sizeof entries);
    if (n < 0) look.live = true;  // cut short: nothing more can be told
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      const char* name_end = name + std::strlen(name);
      const char* digits_end = name;
      const long pid = read_number(digits_end, name_end);
      if (pid <= 0 || digits_end != name_end) continue;
      const char state = state_in_group(name, group);
      if (state == 0 || state == 'Z' || state == 'X') continue;
      look.live = true;
      look.stopped_member = look.stopped_member || (pid != group && state == 'T');
    }
  }
  ::close(proc);
  return look;
}

}  // namespace brx::platform
