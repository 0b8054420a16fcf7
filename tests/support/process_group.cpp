/*
 * Reads Linux /proc to tell whether a process group still has running members. A process counts as
 * running while any of its threads is in a state other than zombie or dead. A group's members are
 * found by scanning every numeric /proc entry for a matching process-group field, and group_ends
 * repeats that scan until the count reaches zero.
 */
#include "support/process_group.hpp"

#include "support/wait.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace brx::test {

std::string read_proc_file(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  // The loop stops at end of file or at any error, keeping whatever was read before.
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

namespace {

// The state letter of a /proc stat text, "pid (name) state …"; 0 when unreadable.
char state_of(const std::string& stat) {
  // The state sits two characters past the last ")". For "42 (a)b) S 1" the last ")" is at index
  // 7, so the state is index 9, 'S'; find would have stopped at index 5.
  const auto paren = stat.rfind(')');  // the name before it may hold anything
  return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

}  // namespace

bool runs(const std::filesystem::path& proc_entry) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(proc_entry / "task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const char state = state_of(read_proc_file(it->path() / "stat"));
    // 0 means the stat file could not be read, as when the thread has just ended.
    if (state != 0 && state != 'Z' && state != 'X') return true;
  }
  return false;
}

bool stopped(int pid) { return state_of(read_proc_file("/proc/" + std::to_string(pid) + "/stat")) == 'T'; }

bool asleep(const std::filesystem::path& proc_entry) {
  const char state = state_of(read_proc_file(proc_entry / "stat"));
  return state == 'S';
}

int live_members(int group) {
  int live = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Only all-digit names are processes; every other /proc entry is skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_proc_file(it->path() / "stat");
    const auto paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    // The fields after the name come in the order state, parent pid, process group.
    std::istringstream fields(stat.substr(paren + 2));
    char state = 0;
    int parent = 0;
    int pgrp = 0;
    fields >> state >> parent >> pgrp;
    if (pgrp == group && runs(it->path())) ++live;
  }
  return live;
}

bool group_ends(int group) {
  return eventually([group] { return live_members(group) == 0; });
}

}  // namespace brx::test
