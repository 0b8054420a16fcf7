#pragma once
// Reading one command-line value through its argument's kind, and the names an
// argument is shown by in help and error texts.
#include "cli/parser/command.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brx::cli::parser {

// A value the parser found or filled in: a flag, one text (Text, Path and Choice
// kinds), a number, or the texts of a repeated argument in command-line order.
using Value = std::variant<bool, std::string, std::uint32_t, std::uint8_t, double, std::vector<std::string>>;

// Reads a single value for `arg`; the error is the reason shown after the value,
// e.g. "4294967296 is not in 0..=4294967295". Not for flags.
std::expected<Value, std::string> read_value(const Arg& arg, std::string_view text);

// Decimal notation only: [+-] digits [. digits] [e [+-] digits], or [+-] . digits [...].
// Refuses inf, nan, hexadecimal, blanks and numbers too large for a double.
std::expected<double, std::string> read_f64(std::string_view text);

std::string long_name(const Arg& arg);   // "page-size"
std::string value_name(const Arg& arg);  // "PAGE_SIZE"
// How errors name an argument: "--page <PAGE>", "--pretty", "<CODE>", "<IDS>...".
std::string arg_display(const Arg& arg);

// A text from the command line made safe to show inside one line of an error:
// invalid UTF-8 replaced, control characters written as escapes.
std::string shown_value(std::string_view text);

}  // namespace brx::cli::parser
