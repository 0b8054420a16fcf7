/*
 * Decides each wait for retry_read. There is none once the report is not RetryLater, is marked not
 * retryable, or two repeats are made; otherwise a given Retry-After of up to 30 s is used, else
 * jittered backoff.
 */
#include "client/retry.hpp"

#include "platform/random.hpp"
#include "platform/sleep.hpp"

namespace brx::client {

const RetryClock& system_retry_clock() {
  static const RetryClock clock{&platform::sleep_ms, &platform::random_between};
  return clock;
}

std::optional<std::uint64_t> retry_wait_ms(const ErrorReport& report, unsigned repeats_made, const RetryClock& clock) {
  if (report.action != ErrorAction::RetryLater || report.retryable == false || repeats_made >= kMaxRepeats) {
    return std::nullopt;
  }
  if (report.retryAfterMs) {
    if (*report.retryAfterMs > kLongestWaitMs) return std::nullopt;
    return *report.retryAfterMs;
  }
  const std::uint64_t step = std::uint64_t{1} << repeats_made;
  // Repeat 0 waits 200 to 300 ms, repeat 1 waits 400 to 600 ms.
  return 200 * step + clock.random_between(0, 100 * step);
}

}  // namespace brx::client
