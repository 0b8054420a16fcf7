#pragma once
// The dispatcher: answers the version request, refuses a missing command and runs
// exactly one command, which prints its one document.
#include "cli/parser/matches.hpp"
#include "error/cli_error.hpp"

#include <optional>
#include <string>
#include <vector>

namespace brx::cli {

struct Cli {
  bool pretty = false;
  bool version = false;
  std::vector<std::string> command;  // the command words; empty when none was given
};

// The parse result as a Cli, or the rendered text of a conversion failure.
std::expected<Cli, std::string> cli_from_matches(const parser::Matches& m);

Status run(const Cli& cli);

}  // namespace brx::cli
