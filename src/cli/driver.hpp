#pragma once
// One process invocation into one command run and one exit code.

namespace brx::cli {

// Parses the process command line, runs the command and reports its failure;
// returns 0 (success or help) or 2..8.
int run_cli(int argc, const char* const* argv);

}  // namespace brx::cli
