#include "util/decimal.hpp"

#include <charconv>
#include <cstddef>
#include <system_error>

namespace brx::decimal {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_digits(std::string_view s, std::size_t i) {
  while (i < s.size() && is_digit(s[i])) ++i;
  return i;
}

// Beyond this the exponent saturates: the digit runs of any text held in memory
// are far shorter, so the sign of the magnitude below stays right.
constexpr long long kExponentCap = 100'000'000'000'000'000LL;

}  // namespace

std::expected<double, Fault> to_double(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t int_begin = i;
  i = skip_digits(text, i);
  const std::size_t int_end = i;
  std::size_t frac_begin = i, frac_end = i;
  if (i < text.size() && text[i] == '.') {
    frac_begin = ++i;
    i = skip_digits(text, i);
    frac_end = i;
  }
  if (int_end == int_begin && frac_end == frac_begin) return std::unexpected(Fault::Malformed);
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    const std::size_t exp_begin = i;
    i = skip_digits(text, i);
    if (i == exp_begin) return std::unexpected(Fault::Malformed);
    for (std::size_t k = exp_begin; k < i && exponent < kExponentCap; ++k) exponent = exponent * 10 + (text[k] - '0');
    if (exp_negative) exponent = -exponent;
  }
  if (i != text.size()) return std::unexpected(Fault::Malformed);

  const bool negative = text[0] == '-';
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  double d = 0;
  const auto res = std::from_chars(first, last, d);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the exponent alone cannot tell
    // (1 and 400 zeros, then e-10, is huge), the decimal magnitude can. The value
    // lies in [10^(m-1), 10^m) for m = exponent plus the digits before the point
    // from the first significant one, less the zeros after the point before it.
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
    if (magnitude > 0) return std::unexpected(Fault::TooLarge);
    return negative ? -0.0 : 0.0;
  }
  if (res.ec != std::errc() || res.ptr != last) return std::unexpected(Fault::Malformed);
  return d;
}

}  // namespace brx::decimal
