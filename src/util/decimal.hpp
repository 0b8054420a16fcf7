#pragma once
// Decimal text to double, shared by the JSON reader and the command-line reader so
// that both tell a number too large for a double from one too small the same way.
#include <expected>
#include <string_view>

namespace brx::decimal {

enum class Fault {
  Malformed,  // not of the decimal form below
  TooLarge,   // beyond the largest finite double
};

// The double nearest to [+-] digits [. digits] [(e|E) [+-] digits], where one of the
// two digit runs around the point may be empty (".5", "5."). A number too small for
// the smallest subnormal is a zero of its sign, as text-to-double conversion rounds it.
std::expected<double, Fault> to_double(std::string_view text);

}  // namespace brx::decimal
