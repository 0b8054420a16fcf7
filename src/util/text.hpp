#pragma once
// Text helpers shared by every subsystem.
#include <cstddef>
#include <string>
#include <string_view>

namespace brx::text {

// Removes Unicode White_Space (not std::isspace: U+00A0, U+3000 and the other
// spaces count, U+200B and U+FEFF do not) from both ends. Invalid UTF-8 is kept.
std::string_view trim(std::string_view s);

// The number of Unicode scalar values (invalid bytes count one each).
std::size_t char_count(std::string_view s);

// A value in double quotes for messages: quote and backslash escaped, tab, CR, LF and
// NUL as \t \r \n \0, other non-printable characters as \u{hex}; the rest as itself.
std::string debug_quote(std::string_view s);

// The code point at s[i] and its length in bytes; an invalid byte reads as itself (length 1).
std::pair<char32_t, std::size_t> decode_utf8(std::string_view s, std::size_t i);

// The value of a hexadecimal digit of either case; -1 for any other byte. In the
// header, as the JSON reader reads every \u escape with it.
constexpr int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a byte below 0x20 or the byte 0x7F (the ASCII control characters) is in
// the text: what a header line cannot carry, since a line break there would start
// another header. The one test of whether a token can be sent.
bool has_control_byte(std::string_view s);

// ASCII letters A to Z lowered; every other byte kept (host names, schemes, header names).
std::string ascii_lower(std::string_view s);
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace brx::text
