#include "platform/windows/job.hpp"

namespace brx::platform::win {
namespace {

bool set_limits(HANDLE job, DWORD flags) noexcept {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // Neither JOB_OBJECT_LIMIT_BREAKAWAY_OK nor the silent form: no process leaves the job.
  limits.BasicLimitInformation.LimitFlags = flags;
  return ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) != 0;
}

}  // namespace

HANDLE create_job() noexcept {
  // Not inheritable: a child holding it would keep the job open after our end.
  const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  if (!set_limits(job, JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE)) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(job);
    ::SetLastError(error);
    return nullptr;
  }
  return job;
}

bool job_is_over(HANDLE job) noexcept {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr)) return false;
  return info.ActiveProcesses == 0;
}

bool keep_processes_at_close(HANDLE job) noexcept { return set_limits(job, 0); }

}  // namespace brx::platform::win
