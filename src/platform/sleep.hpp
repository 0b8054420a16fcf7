#pragma once
#include <cstdint>

namespace brx::platform {

// Blocks the calling thread for that many milliseconds.
void sleep_ms(std::uint64_t ms);

}  // namespace brx::platform
