#pragma once
// The job object a package manager runs in: it and every process it starts, from their
// creation (it is created in the job), none allowed to break away. The kernel counts the
// job's live processes exactly, whoever holds the pipes, so the count tells when the job
// is over.
#include <windows.h>

namespace brx::platform::win {

// A job whose processes end when its last handle is closed: should brx be killed or
// crash, the system closes its handles and nothing of the job runs on unseen. No process
// of it may leave it. Null when the system refuses one (GetLastError tells why).
HANDLE create_job() noexcept;

// Whether no process of the job is live. A count that cannot be read is not taken for an
// end: the caller's grace then runs out and the job is terminated.
bool job_is_over(HANDLE job) noexcept;

// Lifts the end of the processes at the close: on the road where the package manager has
// exited by itself, what it left running is not killed, as on Linux.
bool keep_processes_at_close(HANDLE job) noexcept;

}  // namespace brx::platform::win
