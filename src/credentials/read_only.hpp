#pragma once
// The process-wide read-only switch BRX_READ_ONLY, read afresh on every call.
#include "error/cli_error.hpp"

namespace brx::credentials {

// Unset or blank: off; "1", "true" or "on" (trimmed, any case): on; anything else an Args error.
Result<bool> read_only_from_env();

}  // namespace brx::credentials
