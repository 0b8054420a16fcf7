#include "platform/interrupt.hpp"

#include "platform/windows/console_cleanup.hpp"
#include "platform/windows/job.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

namespace brx::platform {
namespace {

// The longest path Windows can name (an extended-length one), in UTF-16 units with its
// terminator. Slots are static and only the pages a path is written to are ever touched.
constexpr std::size_t kLongestPath = 32768;

// What a slot holds. Filling: the path is being written and is not read. Armed: the path
// is whole and the cleanup may remove it. Busy: the cleanup is removing it; the path is
// neither freed nor overwritten meanwhile.
enum SlotState : int { kFree, kFilling, kArmed, kBusy };

// A command has at most one save under way, so a few slots are plenty.
struct PathSlot {
  std::atomic<int> state{kFree};
  wchar_t path[kLongestPath];
};
std::array<PathSlot, 4> g_paths;

// 0 while disarmed, else kArmedBit with the mode in the low 32 bits: one atomic, so that
// the handler never sees a mode without its arming or the other way round.
constexpr std::uint64_t kArmedBit = std::uint64_t{1} << 32;
std::array<std::atomic<std::uint64_t>, 2> g_console_modes{};

// The exit status a Ctrl-C gives a process that does not handle it.
constexpr UINT kInterruptedExit = static_cast<UINT>(STATUS_CONTROL_C_EXIT);

// The job to end, its group and grace. A cleanup counts itself in g_job_users before it
// reads g_job and out after its last use of the handle: the owner, having cleared g_job,
// closes the handle only once none is counted (both orders are sequentially consistent, so
// one of the two sees the other's write).
std::atomic<HANDLE> g_job{nullptr};
std::atomic<DWORD> g_job_group{0};
std::atomic<std::int64_t> g_job_grace_ns{0};
std::atomic<int> g_job_users{0};
// The thread of the first cleanup, 0 before any: the process is ending on it (the one
// Windows runs the console's handler on, or a crashed one), while the others would go on.
std::atomic<DWORD> g_ending_thread{0};
// When the grace of the job's group ends, on the steady clock; 0 while it has not been
// asked to end. Whoever asks first sets it, and everyone waits for that grace alone.
std::atomic<std::int64_t> g_grace_ends_ns{0};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free &&
                  std::atomic<HANDLE>::is_always_lock_free && std::atomic<DWORD>::is_always_lock_free &&
                  std::atomic<std::int64_t>::is_always_lock_free,
              "the handler's thread reads what the program's threads write, without a lock");

std::int64_t steady_ns() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Asks the group with Ctrl-Break unless it was asked, and gives the end of the one grace.
// The request fails where the group shares no console with us (we had none and started it
// without a window) and under wine, which has no Ctrl-Break: the grace is waited out then.
std::int64_t ask_group_once() noexcept {
  std::int64_t until = g_grace_ends_ns.load();
  if (until != 0) return until;
  const std::int64_t mine = steady_ns() + g_job_grace_ns.load();
  if (!g_grace_ends_ns.compare_exchange_strong(until, mine)) return until;
  if (const DWORD group = g_job_group.load(); group != 0) ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, group);
  return mine;
}

// Unless the job is over already, its group is asked to end (unless it was, before we
// were interrupted) and it has its grace, which ends sooner once the job is over; what
// still runs then is terminated.
void end_job(HANDLE job) noexcept {
  if (win::job_is_over(job)) return;
  const std::int64_t until = ask_group_once();
  while (!win::job_is_over(job) && steady_ns() < until) ::Sleep(10);
  if (!win::job_is_over(job)) ::TerminateJobObject(job, kInterruptedExit);
}

std::atomic<std::uint64_t>& mode_slot(ConsoleMode which) {
  return g_console_modes[which == ConsoleMode::echo ? 0 : 1];
}

// Ctrl-C, Ctrl-Break and the closing of the console end the process once every handler has
// returned FALSE: ours cleans up first, then the default handler ends the process with
// STATUS_CONTROL_C_EXIT, as it would have without us. The close leaves some five seconds,
// more than the cleanup takes with a job's grace (2 s) in it. A Ctrl-C the process was
// started to ignore (a new process group, or a parent that ignored it: the flag is
// inherited) reaches no handler at all, ours included, so it stays ignored without our
// asking; Ctrl-Break cannot be ignored that way.
// Logoff and shutdown are left alone: an interactive program is ended by the system
// anyway, and a program of a service lives on through another user's logoff, where a
// cleanup would delete the file of a save under way, turn echo back on while a token is
// typed and end a child still needed.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      run_interrupt_cleanup();
      break;
    default:
      break;
  }
  return FALSE;
}

// Installed the first time something is registered.
void ensure_handler() noexcept {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

// Removes the temporary file at the path, unless it is being renamed. The handler runs
// while the save goes on, so it may meet the file in the middle of its rename (MoveFileExW
// by name, or a rename through a handle opened for it), and a plain DeleteFileW is unsafe
// there: it opens the file by name and only then marks it for deletion, and a rename in
// between would have it delete the new target, leaving neither the old file nor the new one.
// So the file is opened for deletion without sharing delete access. Every rename needs a
// handle with delete access, and the save's own handle for writing has none: while ours is
// open no rename can start, and the open fails (a sharing violation) while one is under way,
// when the file is left to its rename. Once marked, the file cannot be opened for a rename
// any more; it goes with the last handle, which is the save's own at the latest as the
// process ends. So a rename and the removal never overlap: the old file stays when the
// removal came first, the new one when the rename did.
void remove_unless_renamed(const wchar_t* path) noexcept {
  const HANDLE h = ::CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  FILE_DISPOSITION_INFO gone{};
  gone.DeleteFile = TRUE;
  ::SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
  ::CloseHandle(h);
}

void restore_console_mode(ConsoleMode which) noexcept {
  const std::uint64_t armed = mode_slot(which).load();
  if ((armed & kArmedBit) == 0) return;
  ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), static_cast<DWORD>(armed));
}

}  // namespace

RemoveOnInterrupt::RemoveOnInterrupt(const std::filesystem::path& path) noexcept {
  const std::wstring& text = path.native();
  if (text.size() >= kLongestPath) return;
  for (std::size_t i = 0; i < g_paths.size(); ++i) {
    int expected = kFree;
    if (!g_paths[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(g_paths[i].path, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    ensure_handler();
    g_paths[i].state.store(kArmed);
    slot_ = static_cast<int>(i);
    return;
  }
}

RemoveOnInterrupt::~RemoveOnInterrupt() {
  if (slot_ < 0) return;
  auto& state = g_paths[static_cast<std::size_t>(slot_)].state;
  // A cleanup removing the file right now reads the path: it is freed only once that is done.
  for (int expected = kArmed; !state.compare_exchange_weak(expected, kFree); expected = kArmed) ::Sleep(0);
}

void arm_console_restore(ConsoleMode which, DWORD mode) noexcept {
  ensure_handler();
  mode_slot(which).store(kArmedBit | mode);
}

void disarm_console_restore(ConsoleMode which) noexcept { mode_slot(which).store(0); }

void arm_job_end(HANDLE job, DWORD group, std::chrono::milliseconds grace) noexcept {
  ensure_handler();
  g_job.store(nullptr);
  g_job_group.store(group);
  g_job_grace_ns.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::clamp(grace, std::chrono::milliseconds::zero(), std::chrono::milliseconds(60'000)))
                           .count());
  g_grace_ends_ns.store(0);
  g_job.store(job);
}

void disarm_job_end() noexcept {
  g_job.store(nullptr);
  // A cleanup that took the job before goes on to end the process; nothing it needs is
  // freed meanwhile.
  while (g_job_users.load() != 0) ::Sleep(1);
  // Ended by an interrupt, a run would otherwise come back as one that failed by itself.
  stop_if_ending();
  g_grace_ends_ns.store(0);
  g_job_group.store(0);
}

std::chrono::steady_clock::time_point ask_job_to_end() noexcept {
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(ask_group_once())));
}

void stop_if_ending() noexcept {
  const DWORD ending = g_ending_thread.load();
  if (ending != 0 && ending != ::GetCurrentThreadId()) ::Sleep(INFINITE);
}

void run_interrupt_cleanup() noexcept {
  // Before anything is undone: a save whose file goes now fails, and its failure is not to
  // be reported.
  DWORD none = 0;
  g_ending_thread.compare_exchange_strong(none, ::GetCurrentThreadId());
  // A path registered but not yet whole names no file yet.
  for (auto& slot : g_paths) {
    int expected = kArmed;
    if (!slot.state.compare_exchange_strong(expected, kBusy)) continue;
    remove_unless_renamed(slot.path);
    slot.state.store(kArmed);
  }
  // The children first, so that none changes the console's mode after it went back.
  g_job_users.fetch_add(1);
  if (const HANDLE job = g_job.load()) end_job(job);
  g_job_users.fetch_sub(1);
  restore_console_mode(ConsoleMode::lent);
  restore_console_mode(ConsoleMode::echo);
}

}  // namespace brx::platform
