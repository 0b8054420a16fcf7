#pragma once
// What is left of a process group that a test's program started, and what its processes do.

#include <filesystem>
#include <string>

namespace brx::test {

// A file of /proc read whole without streams: a process that ends meanwhile fails the
// read (ESRCH), which a file stream reports by throwing. Empty when it cannot be read.
std::string read_proc_file(const std::string& path);

// Whether the process of the /proc entry still runs: a thread of it does. Its first
// thread may have ended while others run on, and then reads as a zombie alone.
bool runs(const std::filesystem::path& proc_entry);

// Whether the process is stopped by a signal (Ctrl-Z, a read of its terminal from the
// background), as /proc tells.
bool stopped(int pid);

// Whether the process or thread of the /proc entry (/proc/<pid>, /proc/self/task/<tid>)
// is asleep in a call to the system that a signal would wake: waiting for a full pipe
// to take more, say (not reading a page of its program from the disk).
bool asleep(const std::filesystem::path& proc_entry);

// Processes of the group that still run (a zombie waits only for its reaper).
int live_members(int group);

// Whether the group has no running member, waiting up to a generous bound for its
// members to finish dying: they may have been sent SIGKILL only a moment ago.
bool group_ends(int group);

}  // namespace brx::test
