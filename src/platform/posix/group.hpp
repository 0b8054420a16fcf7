#pragma once
// What is left of a process group we started, as the kernel counts it. Every road that
// ends the group (the deadline, a stop, an interrupt) goes by the same three steps, in
// this order: reap what has ended, ask whether anything of the group is left, and only
// then signal it.
//
// Why that order keeps every signal ours: we are the reaper of the orphans our
// children leave (adopt_orphans), so each process of the group is reaped either by a
// live member of it or by us. The group's number stays taken while a single process
// of it, a zombie included, is left; it can pass to another group only once the last
// one has been reaped, which only we can do for the group's last process, and only
// after the system's process numbers have come round to it again. Nothing is reaped
// between the question and the signal, so a group found not to be gone is still ours
// when the signal goes; one found gone is never signalled again.
#include <sys/types.h>

namespace brx::platform {

// Makes the calling process the reaper of the orphans its descendants leave, so that
// none of them waits as a zombie for a reaper elsewhere, which may be slow to reap, and
// none counts as the group's after it has ended. False when the system refuses.
bool adopt_orphans() noexcept;

// The wait status of the leader once it has been reaped.
struct Reaped {
  bool leader = false;
  int leader_status = 0;
};

// Reaps, without waiting, every child that has ended, the orphans we adopted among
// them: their status is of no use. The leader's wait status is kept in `reaped`. The
// error number when nothing can be waited for although the leader has not been reaped
// (the system reaped it for nobody, as under an ignored SIGCHLD). Async-signal-safe.
int reap_ended_children(pid_t leader, Reaped& reaped) noexcept;

// Whether no process of the group is left at all: the kernel's count, exact in one
// step, a thread group counting until its last thread has ended. Asked only after the
// group's ended processes have been reaped, or their zombies count. Async-signal-safe.
bool group_is_gone(pid_t group) noexcept;

// Whether the leader, not yet reaped, has stopped, and on which signal (0: it has not).
int leader_stopped_by(pid_t leader) noexcept;

// Whether the leader still runs: our child, not ended, not reaped (a zombie no longer
// runs). Only then is its number ours to signal, in its group or out of it. Reaps
// nothing. Async-signal-safe.
bool leader_runs(pid_t leader) noexcept;

// Whether the leader still runs (above) outside the group it numbers: it moved itself
// into another (ours, say), where the group's signals miss it. Async-signal-safe.
bool leader_left_group(pid_t leader) noexcept;

// Whether a process of the group other than the leader is stopped, from a look through
// our descendants in /proc: a process the leader started (a `sudo` asking for a password
// at a terminal it was not given) stops alone, and only such a look finds it. Whatever
// the leader started is one of them, since we reap the orphans, so the look costs what
// the group costs, whatever else runs on the machine. It tells nothing of the group's
// end: a listing is not a snapshot.
bool member_is_stopped(pid_t group);

}  // namespace brx::platform
