#pragma once
// Waiting for something a program under test does: never for a fixed time, only up
// to a bound far above what it takes, so that a loaded machine makes a test slower,
// never wrong.
#include <functional>

namespace brx::test {

// Whether the condition holds within the bound (60 s), looked at every 10 ms.
bool eventually(const std::function<bool()>& condition);

}  // namespace brx::test
