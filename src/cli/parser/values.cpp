#include "cli/parser/values.hpp"

#include "json/format.hpp"

#include <charconv>
#include <cstdio>
#include <limits>
#include <system_error>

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
  if (s.empty() || skip_digits(s, 0) != s.size()) return std::unexpected(std::string("not a decimal integer"));
  std::uint64_t v = 0;
  bool too_big = false;
  for (char c : s) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
      too_big = true;
      break;
    }
    v = v * 10 + d;
  }
  if (too_big || v > max || (negative && v != 0)) {
    return std::unexpected(shown_value(text) + " is not in 0..=" + std::to_string(max));
  }
  return v;
}

}  // namespace

std::expected<double, std::string> read_f64(std::string_view text) {
  const std::string not_a_number = "not a decimal number";
  std::size_t i = 0;
  const bool has_sign = !text.empty() && (text[0] == '+' || text[0] == '-');
  if (has_sign) ++i;
  const std::size_t int_begin = i;
  i = skip_digits(text, i);
  const std::size_t int_end = i;
  std::size_t frac_begin = i, frac_end = i;
  if (i < text.size() && text[i] == '.') {
    frac_begin = ++i;
    i = skip_digits(text, i);
    frac_end = i;
  }
  if (int_end == int_begin && frac_end == frac_begin) return std::unexpected(not_a_number);
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    const std::size_t exp_begin = i;
    i = skip_digits(text, i);
    if (i == exp_begin) return std::unexpected(not_a_number);
    for (std::size_t k = exp_begin; k < i && exponent < 100000; ++k) exponent = exponent * 10 + (text[k] - '0');
    if (exp_negative) exponent = -exponent;
  }
  if (i != text.size()) return std::unexpected(not_a_number);

  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  double d = 0;
  auto res = std::from_chars(first, text.data() + text.size(), d);
  if (res.ec == std::errc::result_out_of_range) {
    // Out of range is either too large or too small for a double; which one follows
    // from the position of the first significant digit.
    long long magnitude = exponent;
    std::size_t lead = int_begin;
    while (lead < int_end && text[lead] == '0') ++lead;
    if (lead < int_end) {
      magnitude += static_cast<long long>(int_end - lead);
    } else {
      std::size_t k = frac_begin;
      while (k < frac_end && text[k] == '0') ++k;
      magnitude -= static_cast<long long>(k - frac_begin);
    }
    if (magnitude > 0) return std::unexpected(shown_value(text) + " is too large for a 64-bit number");
    return text[0] == '-' ? -0.0 : 0.0;  // rounds to zero, as text-to-double conversion does
  }
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::unexpected(not_a_number);
  return d;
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
        if (w == text) return Value(std::string(text));
        if (!words.empty()) words += ", ";
        words += w;
      }
      return std::unexpected("possible values: " + words);
    }
  }
  return std::unexpected(std::string("unknown kind"));
}

std::string long_name(const Arg& arg) {
  if (!arg.long_name.empty()) return std::string(arg.long_name);
  std::string s(arg.id);
  for (char& c : s) {
    if (c == '_') c = '-';
  }
  return s;
}

std::string value_name(const Arg& arg) {
  if (!arg.value_name.empty()) return std::string(arg.value_name);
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
    i += width - 1;
  }
  return out;
}

}  // namespace brx::cli::parser
