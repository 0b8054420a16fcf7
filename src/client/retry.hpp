#pragma once
// The read retry policy: a failed read whose report says retry_later (and does
// not say it is not retryable) is attempted again, at most twice, after a wait.
// Writes never pass through here.
#include "error/cli_error.hpp"
#include "error/error_report.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace brx::client {

// What a wait needs of the system; tests pass their own.
struct RetryClock {
  std::function<void(std::uint64_t ms)> sleep_ms;
  std::function<std::uint64_t(std::uint64_t lo, std::uint64_t hi)> random_between;  // both ends included
};
const RetryClock& system_retry_clock();

inline constexpr unsigned kMaxRepeats = 2;
// A Retry-After longer than this is not slept through: the read ends with its
// error at once, and the report's retryAfterMs tells the caller when to come back.
inline constexpr std::uint64_t kLongestWaitMs = 30000;

// The wait before the next attempt after `repeats_made` repeats, or nothing when
// the failure is final: retryAfterMs when given, else 200·2^n ms plus 0 to 100·2^n ms.
std::optional<std::uint64_t> retry_wait_ms(const ErrorReport& report, unsigned repeats_made, const RetryClock& clock);

// Calls the read until it succeeds or the policy gives up; returns the last attempt's result.
template <class Read>
auto retry_read(Read&& read, const RetryClock& clock = system_retry_clock()) -> decltype(read()) {
  for (unsigned repeats = 0;; ++repeats) {
    auto result = read();
    if (result) return result;
    const auto wait = retry_wait_ms(error_report(result.error()), repeats, clock);
    if (!wait) return result;
    clock.sleep_ms(*wait);
  }
}

}  // namespace brx::client
