#pragma once
// Number and text forms shared by the writer and by reading failure texts.
#include "json/value.hpp"

#include <string>
#include <string_view>

namespace brx::json {

// Shortest text that reads back to the same double; integral values keep ".0",
// large and small magnitudes use an exponent ("1e16", "1.5e-7"). Not for NaN/inf.
std::string format_float(double d);

// The received-value description of reading failures for a text: string "..."
// with quotes, backslashes and control characters escaped.
std::string describe_string(std::string_view s);

// Replaces every invalid UTF-8 sequence by U+FFFD, so that texts from the system
// (error descriptions, paths) can never put invalid bytes into the output.
// "integer `5`" or "floating point `5.0`".
std::string describe_number(const Number& n);

std::string to_valid_utf8(std::string_view s);
bool is_valid_utf8(std::string_view s);
// Length of the valid UTF-8 sequence that starts at s[i], 0 when it is invalid.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);

}  // namespace brx::json
