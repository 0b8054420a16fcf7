/*
 * Polls a condition every 10 ms until it holds, giving up once 60 s of steady-clock time have
 * passed.
 */
#include "support/wait.hpp"

#include <chrono>
#include <thread>

namespace brx::test {

bool eventually(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace brx::test
