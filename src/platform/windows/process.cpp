#include "platform/process.hpp"

#include "platform/output_tail.hpp"
#include "platform/terminal.hpp"
#include "platform/windows/console_cleanup.hpp"
#include "platform/windows/job.hpp"
#include "platform/windows/launch.hpp"
#include "platform/windows/wide.hpp"

#include <process.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace brx::platform {

namespace {

using Clock = std::chrono::steady_clock;

// The status of the processes brx ends, past the deadline or interrupted: the one a
// Ctrl-Break (or Ctrl-C) gives a process that does not handle it.
constexpr UINT kEndedExit = static_cast<UINT>(STATUS_CONTROL_C_EXIT);

// A started program whose end cannot be waited for may well have run: the text says
// which step failed, not only the system's words.
std::string wait_failure() { return "无法等待进程结束：" + win::last_error_message(); }

// A wait of that long as the wait functions take it: INFINITE is no bound, so one short of it.
DWORD wait_ms(std::chrono::milliseconds wait) {
  return static_cast<DWORD>(std::min<std::int64_t>(std::max<std::int64_t>(wait.count(), 0), INFINITE - 1));
}

// One pipe read to its end on a thread of its own, so that a child filling one pipe
// never blocks while we wait on the other. Its tail is read once the thread has ended.
// A pipe still held open by a process the package manager left behind is abandoned:
// the read under way is cancelled, never waited for.
class PipeReader {
 public:
  PipeReader(HANDLE pipe, std::size_t keep) : pipe_(pipe), tail_(keep) {}
  ~PipeReader() { abandon(); }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  bool start() {
    const std::uintptr_t thread = ::_beginthreadex(nullptr, 64 * 1024, &PipeReader::run, this, 0, nullptr);
    thread_.reset(reinterpret_cast<HANDLE>(thread));
    return thread_.valid();
  }
  // Signalled once the pipe has ended.
  HANDLE done() const { return thread_.get(); }
  bool running() const { return thread_.valid() && ::WaitForSingleObject(thread_.get(), 0) == WAIT_TIMEOUT; }

  // Waits for the end of the pipe until then at most, and abandons it after.
  void finish_by(Clock::time_point until) {
    if (!thread_.valid()) return;
    ::WaitForSingleObject(thread_.get(), wait_ms(std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now())));
    abandon();
  }

  std::string take(bool& truncated) { return tail_.take(truncated); }

 private:
  static unsigned __stdcall run(void* self) {
    auto& reader = *static_cast<PipeReader*>(self);
    static constexpr DWORD kChunk = 64 * 1024;
    std::vector<char> buf(kChunk);
    DWORD n = 0;
    // The end (ERROR_BROKEN_PIPE once every writer has gone) or a cancelled read ends it.
    while (!reader.abandoned_.load() && ::ReadFile(reader.pipe_.get(), buf.data(), kChunk, &n, nullptr)) {
      reader.tail_.append(buf.data(), n);
    }
    return 0;
  }

  // A cancel finds nothing to cancel between two reads; the flag stops the next one,
  // and the cancel is repeated until the thread has seen either.
  void abandon() {
    if (!thread_.valid()) return;
    abandoned_.store(true);
    while (::WaitForSingleObject(thread_.get(), 0) == WAIT_TIMEOUT) {
      ::CancelSynchronousIo(thread_.get());
      ::WaitForSingleObject(thread_.get(), 10);
    }
    thread_.close();
  }

  win::Handle pipe_;
  OutputTail tail_;
  std::atomic<bool> abandoned_{false};
  win::Handle thread_{nullptr};
};

// An anonymous pipe whose write end alone the child may inherit.
bool make_pipe(win::Handle& read_end, win::Handle& write_end) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE r = nullptr;
  HANDLE w = nullptr;
  if (!::CreatePipe(&r, &w, &inheritable, 0)) return false;
  read_end.reset(r);
  write_end.reset(w);
  return ::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0) != 0;
}

// The job armed for the interrupt handler while it lives: our Ctrl-C, Ctrl-Break or the
// closing of the console ends it as the deadline does.
class JobOnInterrupt {
 public:
  JobOnInterrupt(HANDLE job, DWORD group, std::chrono::milliseconds grace) noexcept { arm_job_end(job, group, grace); }
  ~JobOnInterrupt() { disarm_job_end(); }
  JobOnInterrupt(const JobOnInterrupt&) = delete;
  JobOnInterrupt& operator=(const JobOnInterrupt&) = delete;
};

DWORD wait_ms(Clock::time_point now, Clock::time_point until, bool tick) {
  // While an ended job has its grace, its count is looked at now and then: a process of
  // it may live on without our pipes, and only the count tells when the last has ended.
  constexpr auto kTick = std::chrono::milliseconds(20);
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
  if (tick) wait = std::min<std::chrono::milliseconds>(wait, kTick);
  return wait_ms(wait);
}

}  // namespace

std::expected<ProcessResult, std::string> run_program(const std::string& program,
                                                      const std::vector<std::string>& args,
                                                      const RunLimits& limits) {
  auto launch = win::prepare_launch(program, args);
  if (!launch) return std::unexpected(std::move(launch.error()));

  win::Handle out_read, out_write, err_read, err_write;
  if (!make_pipe(out_read, out_write) || !make_pipe(err_read, err_write)) {
    return std::unexpected(win::last_error_message());
  }
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  win::Handle nul(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                0, nullptr));
  if (!nul.valid()) return std::unexpected(win::last_error_message());
  win::Handle job(win::create_job());
  if (!job.valid()) return std::unexpected(win::last_error_message());

  // The child shares our console, where a prompt of its own can be answered; the input
  // mode it may change there (echo off for a password) comes back however the run ends.
  const LentForeground console;
  // Created in the job, it runs only once the interrupt handler knows the job. In a process
  // group of its own, it can be asked to end with Ctrl-Break, and our user's Ctrl-C is ours
  // to act on. Its error mode is its own, not ours (we show no crash dialogs). Without a
  // console of ours it would get one of its own, a new window: none.
  DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_DEFAULT_ERROR_MODE;
  if (::GetConsoleCP() == 0) flags |= CREATE_NO_WINDOW;
  auto created = win::create_suspended(*launch, job.get(), nul.get(), out_write.get(), err_write.get(), flags);
  if (!created) return std::unexpected(std::move(created.error()));
  const PROCESS_INFORMATION started = *created;
  win::Handle process(started.hProcess);
  win::Handle first_thread(started.hThread);
  // A run that cannot be watched ends before its first instruction.
  const auto never_ran = [&] {
    const std::string why = win::last_error_message();
    ::TerminateProcess(process.get(), kEndedExit);
    ::WaitForSingleObject(process.get(), INFINITE);
    return std::unexpected(why);
  };
  // Our copies of the write ends must go, or the pipes never report their end.
  out_write.close();
  err_write.close();
  nul.close();
  PipeReader out(out_read.release(), limits.keep_bytes);
  PipeReader err(err_read.release(), limits.keep_bytes);
  if (!out.start() || !err.start()) return never_ran();

  const Clock::time_point deadline = Clock::now() + limits.deadline;
  std::optional<Clock::time_point> exited_at;
  std::optional<Clock::time_point> stop_by;  // set once we end the job: past the deadline
  bool timed_out = false;
  bool terminated = false;
  bool did_not_end = false;
  {
    const JobOnInterrupt end_with_us(job.get(), started.dwProcessId, limits.stop_wait);
    if (::ResumeThread(first_thread.get()) == static_cast<DWORD>(-1)) {
      const std::string why = win::last_error_message();
      ::TerminateJobObject(job.get(), kEndedExit);
      ::WaitForSingleObject(process.get(), INFINITE);
      return std::unexpected(why);
    }
    first_thread.close();
    for (;;) {
      const auto now = Clock::now();
      if (!exited_at && ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) exited_at = now;
      if (stop_by) {
        // Asked to end, the whole job has the grace: a process cleaning up (a download or
        // an install the package manager started) may outlive it and hold no pipe of ours,
        // so neither its exit nor the pipes tell; the kernel's count does.
        if (win::job_is_over(job.get())) break;
        if (now >= *stop_by) {
          ::TerminateJobObject(job.get(), kEndedExit);
          terminated = true;
          break;
        }
      } else if (exited_at) {
        if ((!out.running() && !err.running()) || now >= *exited_at + limits.linger) break;
      } else if (now >= deadline) {
        timed_out = true;
        // As an interrupt ends it, so that a package manager may release its locks first.
        stop_by = ask_job_to_end();
        continue;
      }
      const auto until = stop_by ? *stop_by : exited_at ? *exited_at + limits.linger : deadline;
      HANDLE waits[3];
      DWORD n = 0;
      if (!exited_at) waits[n++] = process.get();
      if (out.running()) waits[n++] = out.done();
      if (err.running()) waits[n++] = err.done();
      const DWORD ms = wait_ms(now, until, stop_by.has_value());
      if (n == 0) {
        ::Sleep(ms);
      } else if (::WaitForMultipleObjects(n, waits, FALSE, ms) == WAIT_FAILED) {
        ::TerminateJobObject(job.get(), kEndedExit);
        return std::unexpected(wait_failure());
      }
    }
    // Ended, the program is waited for until its last thread has gone. Terminated, it is
    // gone at once but for one the system still holds (in a driver's wait on a share that
    // no longer answers, say): that one is left to it once the bound is over.
    const DWORD ended = ::WaitForSingleObject(process.get(), terminated ? wait_ms(limits.kill_wait) : INFINITE);
    if (ended == WAIT_FAILED) return std::unexpected(wait_failure());
    did_not_end = ended == WAIT_TIMEOUT;
    // Exited by itself, the program's pipes have had their linger. Ended by us, what its
    // job wrote is in the pipes already, and their end comes once its last process has
    // gone; whoever else holds them is not waited for.
    Clock::time_point drain_until = Clock::now() + limits.linger;
    if (!stop_by) {
      drain_until = *exited_at + limits.linger;
    } else if (!terminated) {
      drain_until = *stop_by;
    }
    out.finish_by(drain_until);
    err.finish_by(drain_until);
  }
  // Exited by itself, the program may have left a process running: it is not ended, as
  // the job's close would.
  if (!stop_by) win::keep_processes_at_close(job.get());

  ProcessResult result;
  if (!did_not_end) {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.get(), &code)) return std::unexpected(wait_failure());
    // An NTSTATUS (0xC000013A) reads as the negative number it is.
    result.exit_code = static_cast<std::int32_t>(code);
  }
  result.timed_out = timed_out;
  result.did_not_end = did_not_end;
  result.out = out.take(result.out_truncated);
  result.err = err.take(result.err_truncated);
  return result;
}

void default_sigchld() noexcept {}

std::expected<std::string, std::string> current_executable_path() {
  std::wstring module(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    if (n == 0) return std::unexpected(win::last_error_message());
    // A name that fills the buffer may have been cut short.
    if (n < module.size()) {
      module.resize(n);
      break;
    }
    module.resize(module.size() * 2);
  }
  // The name the program was started by may hold a link, a short 8.3 name or a
  // mapped drive; the file itself knows its one canonical name.
  win::Handle file(::CreateFileW(module.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::unexpected(win::last_error_message());
  std::wstring final_path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(file.get(), final_path.data(), static_cast<DWORD>(final_path.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::unexpected(win::last_error_message());
    if (n < final_path.size()) {
      final_path.resize(n);
      return win::narrow(final_path);
    }
    final_path.resize(n);  // the room it needs, its end included
  }
}

}  // namespace brx::platform
