#pragma once
// Help and error texts rendered from the command tree. Plain text only: no colour
// or other terminal escapes, whatever the output is connected to.
#include "cli/parser/command.hpp"
#include "cli/parser/matches.hpp"

#include <span>
#include <string>
#include <string_view>

namespace brx::cli::parser {

// The help of the last command of the chain: its about (long about when long_form
// and it has one), usage, subcommands with `help` last, arguments, options.
std::string render_help(Chain chain, bool long_form);

// The help of the `help` subcommand itself.
std::string render_help_command_help(Chain chain);

// "Usage: brx strategy list [OPTIONS]"
std::string render_usage(Chain chain);

// "error: <message>", then the tip when there is one, the usage of the chain's last
// command and a pointer to its help.
std::string render_failure(Chain chain, std::string_view message, std::string_view tip = {});

// A failure found after parsing, such as a conversion into records refusing the
// matches, formatted against the tree like a parse failure. The command path picks
// the command whose usage is shown; words the tree does not know are left out.
ParseFailure format_failure(const Command& root, std::span<const std::string> command_path,
                            std::string_view message);

}  // namespace brx::cli::parser
