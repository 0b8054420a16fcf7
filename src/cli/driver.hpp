#pragma once
// One process invocation into one command run and one exit code.
#include "cli/command_records.hpp"
#include "cli/parser/matches.hpp"
#include "error/cli_error.hpp"

#include <variant>

namespace brx::cli {

// What the command line asks for: help to print on standard output, a command to
// run, or the Args error a parse failure becomes.
using CommandLine = std::variant<parser::HelpRequest, Cli, CliError>;

// Reads the process command line (program name first) against the command tree.
CommandLine read_command_line(int argc, const char* const* argv);

// Parses the process command line, runs the command and reports its failure;
// returns 0 (success or help) or 2..8.
int run_cli(int argc, const char* const* argv);

}  // namespace brx::cli
