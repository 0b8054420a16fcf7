/*
 * Converts one command-line text into a typed Value according to an argument's kind, and builds
 * the names and escaped texts that help and error messages show. Integers go through read_unsigned
 * with the kind's upper bound, decimals through the decimal reader, and choices through an exact
 * match against the argument's list. shown_value makes user text printable on one error line.
 */
#include "cli/parser/values.hpp"

#include "json/format.hpp"
#include "util/decimal.hpp"

#include <cstdio>
#include <limits>

namespace brx::cli::parser {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_digits(std::string_view s, std::size_t i) {
  while (i < s.size() && is_digit(s[i])) ++i;
  return i;
}

// Integers take an optional sign, so "-0" is the integer 0 and "-1" is refused for
// its range rather than for its spelling.
std::expected<std::uint64_t, std::string> read_unsigned(std::string_view text, std::uint64_t max) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // A bare sign or any non-digit fails here, before any range check, e.g. "+" or "1x".
  if (s.empty() || skip_digits(s, 0) != s.size()) return std::unexpected(std::string("not a decimal integer"));
  std::uint64_t v = 0;
  bool too_big = false;
  for (char c : s) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Stops before v * 10 + d would wrap around 64 bits, so a 25-digit text reports a range error
    // rather than a wrapped number.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
      too_big = true;
      break;
    }
    v = v * 10 + d;
  }
  // Example for U32: "4294967296" exceeds the maximum and "-5" is negative and non-zero, so both
  // fail for their range; "-0" passes as 0.
  if (too_big || v > max || (negative && v != 0)) {
    return std::unexpected(shown_value(text) + " is not in 0..=" + std::to_string(max));
  }
  return v;
}

}  // namespace

std::expected<double, std::string> read_f64(std::string_view text) {
  auto d = decimal::to_double(text);
  if (d) return *d;
  // Only the too-large fault keeps the value in the message; every other fault gets the same fixed
  // text.
  if (d.error() == decimal::Fault::TooLarge) return std::unexpected(shown_value(text) + " is too large for a 64-bit number");
  return std::unexpected(std::string("not a decimal number"));
}

std::expected<Value, std::string> read_value(const Arg& arg, std::string_view text) {
  switch (arg.kind) {
    case Kind::Flag:
      return std::unexpected(std::string("a flag takes no value"));
    case Kind::Text:
    case Kind::Path:
      return Value(std::string(text));
    case Kind::U32: {
      auto v = read_unsigned(text, std::numeric_limits<std::uint32_t>::max());
      if (!v) return std::unexpected(v.error());
      return Value(static_cast<std::uint32_t>(*v));
    }
    case Kind::U8: {
      auto v = read_unsigned(text, std::numeric_limits<std::uint8_t>::max());
      if (!v) return std::unexpected(v.error());
      return Value(static_cast<std::uint8_t>(*v));
    }
    case Kind::F64: {
      auto v = read_f64(text);
      if (!v) return std::unexpected(v.error());
      return Value(*v);
    }
    case Kind::Choice: {
      std::string words;
      for (std::string_view w : arg.choices) {
        // The match is exact and case-sensitive; on failure the message lists every choice in
        // table order.
        if (w == text) return Value(std::string(text));
        if (!words.empty()) words += ", ";
        words += w;
      }
      return std::unexpected("possible values: " + words);
    }
  }
  // Reached only for a kind value outside the listed cases.
  return std::unexpected(std::string("unknown kind"));
}

std::string long_name(const Arg& arg) {
  if (!arg.long_name.empty()) return std::string(arg.long_name);
  // Example: id "page_size" with no long name gives "page-size".
  std::string s(arg.id);
  for (char& c : s) {
    if (c == '_') c = '-';
  }
  return s;
}

std::string value_name(const Arg& arg) {
  if (!arg.value_name.empty()) return std::string(arg.value_name);
  // Only ASCII lowercase letters are raised: "page_size" gives "PAGE_SIZE".
  std::string s(arg.id);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string arg_display(const Arg& arg) {
  if (arg.positional) {
    std::string s = '<' + value_name(arg) + '>';
    if (arg.count == Count::Repeated) s += "...";
    return s;
  }
  std::string s = "--" + long_name(arg);
  if (arg.kind != Kind::Flag) s += " <" + value_name(arg) + ">";
  return s;
}

std::string shown_value(std::string_view text) {
  // Invalid UTF-8 is replaced first, so the byte scan below only sees well-formed sequences; in
  // those, 0xC2 followed by a byte up to 0x9F is exactly a C1 control.
  const std::string valid = json::to_valid_utf8(text);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto c = static_cast<unsigned char>(valid[i]);
    unsigned code = c;
    std::size_t width = 1;
    // C1 controls (U+0080..U+009F) include the single-character terminal escape CSI.
    if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) <= 0x9F) {
      code = static_cast<unsigned char>(valid[i + 1]);
      width = 2;
    }
    // Other multi-byte characters fail this test and are copied byte by byte unchanged.
    const bool control = code < 0x20 || code == 0x7F || (width == 2 && code >= 0x80);
    if (!control) {
      out.push_back(valid[i]);
      continue;
    }
    switch (code) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default: {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u{%x}", code);
        out += buf;
      }
    }
    // Skips the second byte of a C1 pair so it is not scanned again.
    i += width - 1;
  }
  return out;
}

}  // namespace brx::cli::parser
