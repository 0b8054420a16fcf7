#pragma once
// The command-line parser. Its rules:
// - Words name subcommands while the current command has subcommands; `help` there
//   asks for the help of the command the following words name.
// - `--name value` and `--name=value`; a separate value never begins with "-", so a
//   negative number needs `--name=-1`. Flags take no value.
// - `-h` asks for the short help (the about), `--help` for the long one.
// - A global argument is accepted on its command and every command below it, before
//   or after the command words; every other argument only on its own command.
// - After "--" every argument is a positional value; no option or subcommand is
//   recognised any more. A lone "-" is a positional value.
// - An argument given twice fails unless it is repeated; a required one must be
//   given; a defaulted one takes its default text read through its kind.
// - Every argument must be valid UTF-8.
// - A command with an unquoted refusal fails every word it does not take with that
//   text, which shows none of its words.
// Arguments are taken in order; the first that fails or asks for help decides.
#include "cli/parser/command.hpp"
#include "cli/parser/matches.hpp"

#include <span>
#include <string>
#include <string_view>

namespace brx::cli::parser {

// `args` excludes the program name.
ParseOutcome parse(const Command& root, std::span<const std::string> args);

// The lookups the parser makes, for checking a command line's words against the
// tree without parsing it: a subcommand by its word, and an option valid at the end
// of `chain` (that command's own, then globals from nearer to farther up) by its
// long name ("page-size") or short letter. `-h` and `--help` are no rows.
const Command* find_subcommand(const Command& command, std::string_view word);
const Arg* find_long_option(Chain chain, std::string_view name);
const Arg* find_short_option(Chain chain, char letter);

}  // namespace brx::cli::parser
