#pragma once
// One process invocation into one command run and one exit code.
#include "cli/command_records.hpp"
#include "cli/parser/matches.hpp"
#include "error/cli_error.hpp"

#include <span>
#include <vector>
#include <string>
#include <variant>

namespace brx::cli {

// What the command line asks for, before anything runs: the `Cli` record, the help
// text to print, or the `Args` error that refuses the line.
using CommandLine = std::variant<Cli, parser::HelpRequest, CliError>;

// Reads `args` (without the program name) against the program's tree; prints nothing.
CommandLine read_command_line(std::span<const std::string> args);

// Parses the process's arguments (without the program name: help and errors always
// name the root by its word), runs the command and reports its failure; returns 0
// (success or help) or 2..8.
int run_cli(const std::vector<std::string>& args);

}  // namespace brx::cli
