#pragma once
// A pseudo-random source for retry jitter and unique file names; not for secrets.
#include <cstdint>

namespace brx::platform {

// A whole number from lo to hi, both included; each thread's generator is seeded once.
std::uint64_t random_between(std::uint64_t lo, std::uint64_t hi);

}  // namespace brx::platform
