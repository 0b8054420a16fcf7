#pragma once
// What a command's printing came to. A result that did not reach standard output
// whole is no success: the agent would go on without it. A reader that went away
// asked for nothing more, so that alone keeps the command's outcome.
#include "error/cli_error.hpp"
#include "platform/stream.hpp"

#include <string_view>

namespace brx::cli {

// `verify_with` is the command that finds a write's result, for a result printed after a
// write the platform took; empty when nothing was written.
Status printed(const platform::WriteOutcome& outcome, std::string_view verify_with = {});
// The result of a change made on this machine: `done` says what was changed (empty when
// nothing was), for a failure to tell.
Status printed_change(const platform::WriteOutcome& outcome, std::string done);

}  // namespace brx::cli
