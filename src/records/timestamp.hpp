#pragma once
// A platform date-time: kept as received, printed normalised to UTC+8.
#include <string>
#include <string_view>

namespace brx::records {

struct Timestamp {
  std::string text;
  bool operator==(const Timestamp&) const = default;
};

// The same instant in UTC+8 as "YYYY-MM-DDTHH:MM:SS[.frac]+08:00" when the text is a
// date-time this recognises; any other text comes back unchanged. Never fails.
std::string normalize_timestamp(std::string_view text);

}  // namespace brx::records
