/*
 * Draws uniformly from lo to hi, both included, using a 64-bit Mersenne Twister per thread, seeded
 * once from random_device.
 */
#include "platform/random.hpp"

#include <random>

namespace brx::platform {

std::uint64_t random_between(std::uint64_t lo, std::uint64_t hi) {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return std::uniform_int_distribution<std::uint64_t>(lo, hi)(generator);
}

}  // namespace brx::platform
