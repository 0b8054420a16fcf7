#pragma once
// The dispatcher: answers the version request, refuses a missing command and runs
// exactly one command, which prints its one document.
#include "cli/command_records.hpp"
#include "error/cli_error.hpp"

namespace brx::cli {

Status run(const Cli& cli);

}  // namespace brx::cli
