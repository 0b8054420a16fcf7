/*
 * Number and UTF-8 helpers. format_float rewrites to_chars' shortest scientific form into plain or
 * exponent notation, and the describe_ functions build the value phrases of reading failures.
 * utf8_sequence_length is the single validator that is_valid_utf8 and to_valid_utf8 both step
 * through.
 */
#include "json/format.hpp"

#include "util/text.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace brx::json {

std::string format_float(double d) {
  // Shortest round-trip digits come from to_chars in scientific form: "d.ddde[+-]XX".
  char sci[64];
  auto res = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  std::string_view s(sci, static_cast<std::size_t>(res.ptr - sci));
  std::string out;
  if (!s.empty() && s.front() == '-') {
    out.push_back('-');
    s.remove_prefix(1);
  }
  auto epos = s.find('e');
  std::string digits;
  for (char c : s.substr(0, epos)) {
    if (c != '.') digits.push_back(c);
  }
  int exp10 = 0;
  // from_chars takes a leading '-' but not '+', so the sign of a positive exponent is stepped
  // over.
  std::from_chars(s.data() + epos + 1 + (s[epos + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
  // Zero and negative zero both give the single digit "0"; the sign written above makes the latter
  // "-0.0".
  if (digits == "0") {
    out += "0.0";
    return out;
  }
  const int length = static_cast<int>(digits.size());
  // value = 0.digits * 10^kk
  const int kk = exp10 + 1;
  const int k = kk - length;
  // Example: 1234.5 is "1.2345e+03", so digits "12345", kk 4, k -1, and the second branch gives
  // "1234.5". 100 is "1e+02", kk 3, k 2, giving "100.0". 1e16 has kk 17 and falls to the exponent
  // form "1e16".
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string describe_string(std::string_view s) { return "string " + text::debug_quote(s); }

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t j) { return static_cast<unsigned char>(s[j]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  unsigned lo = 0x80, hi = 0xBF;
  // The second-byte bounds follow the UTF-8 rules: C0 and C1 would be overlong, E0 and F0 need a
  // higher second byte against overlong forms, ED stops below the surrogates and F4 at U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t j = 2; j < n; ++j) {
    if (b(i + j) < 0x80 || b(i + j) > 0xBF) return 0;
  }
  return n;
}

std::string describe_number(const Number& n) {
  if (const auto* d = std::get_if<double>(&n.v)) return "floating point `" + format_float(*d) + "`";
  if (const auto* u = std::get_if<std::uint64_t>(&n.v)) return "integer `" + std::to_string(*u) + "`";
  return "integer `" + std::to_string(std::get<std::int64_t>(n.v)) + "`";
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto n = utf8_sequence_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto n = utf8_sequence_length(s, i);
    // Only one byte is replaced before reading resumes, so a three-byte sequence cut to two bytes
    // yields two replacement sequences.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace brx::json
