#pragma once
// The root command `brx`: its two options and the nineteen top-level commands.
#include "cli/parser/command.hpp"

#include <span>

namespace brx::cli {

// The whole command tree. Static data, so calling it again (to format a failure
// found after parsing) hands back the same tree.
const parser::Command& cli_command();

// The nineteen top-level commands in listing order, each with all its descendants.
std::span<const parser::Command> augment_subcommands();

}  // namespace brx::cli
