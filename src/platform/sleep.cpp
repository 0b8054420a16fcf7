/*
 * Wraps std::this_thread::sleep_for so that callers can pass a plain millisecond count.
 */
#include "platform/sleep.hpp"

#include <chrono>
#include <thread>

namespace brx::platform {

void sleep_ms(std::uint64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace brx::platform
