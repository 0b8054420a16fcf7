#pragma once
// For the test programs that wait on another process: what they wait for is seen soon
// on a quiet machine, but a loaded one may take seconds.
#include <unistd.h>

// Whether the condition holds within a minute, looked at every millisecond.
template <class F>
bool eventually(F&& condition) {
  for (int i = 0; i < 60'000; ++i) {
    if (condition()) return true;
    ::usleep(1000);
  }
  return false;
}
