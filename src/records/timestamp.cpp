/*
 * Rewrites a recognised date-time text as the same instant in UTC+8 and returns every other text
 * unchanged. The text is validated field by field and its offset parsed. Its civil date and time
 * are then turned into seconds since 1970-01-01, eight hours are added, and the count is split
 * into a day and a time of day. The day is turned back into a civil date. Any fraction of a second
 * is copied through as written.
 */
#include "records/timestamp.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace brx::records {

namespace {

// Parses n decimal digits starting at at; for example, ("2024-05", 5, 2) gives 5. Any non-digit
// gives nullopt. Callers keep at + n within the text.
std::optional<std::int64_t> digits(std::string_view s, std::size_t at, std::size_t n) {
  std::int64_t v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Divides rounding toward negative infinity: floor_div(-1, 400) is -1 where plain / gives 0, and
// floor_div(-90000, 86400) is -2.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Counts days since 1970-01-01 for a Gregorian date, with years counted from March so that a leap
// day falls at the end. Example: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080,
// and 4*146097 + 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  const std::int64_t y = month <= 2 ? year - 1 : year;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = month > 2 ? month - 3 : month + 9;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::string normalize_timestamp(std::string_view text) {
  const std::string unchanged(text);
  // 19 characters is the shortest accepted form, "YYYY-MM-DDTHH:MM:SS", so every fixed index below
  // is in range.
  if (text.size() < 19) return unchanged;
  // Any byte at or above 0x80 leaves the text unchanged.
  for (unsigned char c : text) {
    if (c >= 0x80) return unchanged;
  }
  if (text[4] != '-' || text[7] != '-' || text[13] != ':' || text[16] != ':') return unchanged;
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return unchanged;
  const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return unchanged;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return unchanged;
  // A second of 60 is accepted and carries into the next minute through the seconds count.
  if (*hour > 23 || *minute > 59 || *second > 60) return unchanged;

  std::string_view rest = text.substr(19);
  std::string_view fraction;
  // A dot must be followed by at least one digit; the digits are kept as written.
  if (!rest.empty() && rest.front() == '.') {
    std::size_t n = 1;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    if (n == 1) return unchanged;
    fraction = rest.substr(0, n);
    rest.remove_prefix(n);
  }
  std::int64_t offset = 0;
  // No suffix, "Z" and "z" all mean UTC.
  if (rest.empty() || rest == "Z" || rest == "z") {
    offset = 0;
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    const auto hh = digits(rest, 1, 2), mm = digits(rest, 4, 2);
    if (!hh || !mm || *hh > 23 || *mm > 59) return unchanged;
    offset = (*hh * 60 + *mm) * 60;
    if (rest[0] == '-') offset = -offset;
  } else {
    return unchanged;
  }

  // Subtracting the offset gives UTC, and adding 28800 seconds gives UTC+8. For example,
  // "2024-01-01T00:00:00Z" becomes 2024-01-01T08:00:00+08:00, and "2023-12-31T20:00:00-05:00"
  // becomes 2024-01-01T09:00:00+08:00.
  const std::int64_t secs = days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 +
                            *minute * 60 + *second - offset + 28800;
  // floor_div keeps tod within 0..86399, even for instants before 1970.
  const std::int64_t days = floor_div(secs, 86400);
  const std::int64_t tod = secs - days * 86400;

  // Inverts days_from_civil: shifts to a day count from 0000-03-01, splits it into 400-year eras,
  // then recovers the year of the era, the day of the year and a March-based month.
  const std::int64_t z = days + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next civil year in the March-based count.
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);

  char buf[128];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(tod / 3600),
                static_cast<long long>((tod % 3600) / 60), static_cast<long long>(tod % 60));
  std::string out(buf);
  out.append(fraction);
  out += "+08:00";
  return out;
}

}  // namespace brx::records
