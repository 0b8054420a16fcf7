#pragma once
// What is left of a process group we started: the one reading of it that every road
// which ends the group goes by, the signal handler's among them.

namespace brx::platform {

// What a look through /proc finds of the group's processes.
struct GroupLook {
  // A process other than the leader is stopped. The leader's stop is seen by waiting on
  // it, which also tells on which signal; one it started (a `sudo` asking for a
  // password at a terminal it was not given) is seen only here.
  bool stopped_member = false;
  // A process of the group, the leader included, has not ended: a zombie waits only
  // for its reaper, and may wait long where the reaper of orphans is slow to reap.
  bool live = false;
};

// Async-signal-safe (open, read and getdents64 only, nothing allocated). When /proc
// cannot be read, nothing can be told: a live process is taken to be there, so that a
// grace is waited out and SIGKILL still reaches whatever is left.
GroupLook look_through_group(int group) noexcept;

// The group is over once none of its processes is live, the leader included, whatever
// still holds the pipes we read: a process that left the group (a daemon started with
// setsid) is none of ours to wait for. The leader must be our child, not yet reaped, so
// that its zombie keeps the group's number ours.
inline bool group_is_over(int group) noexcept { return !look_through_group(group).live; }

}  // namespace brx::platform
