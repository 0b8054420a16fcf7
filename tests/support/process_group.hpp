#pragma once
// What is left of a process group that a test's program started.

namespace brx::test {

// Processes of the group that still run (a zombie waits only for its reaper).
int live_members(int group);

// Whether the group has no running member, waiting up to a generous bound for its
// members to finish dying: they may have been sent SIGKILL only a moment ago.
bool group_ends(int group);

}  // namespace brx::test
