/*
 * Decodes UTF-8 one scalar at a time, and builds trimming, counting and message quoting on that
 * decoder. A byte that does not start a complete, shortest-form scalar reads as its own value with
 * length 1, so every loop advances and invalid text passes through as it is. The ASCII helpers
 * work byte by byte.
 */
#include "util/text.hpp"

#include <cstdio>
#include <utility>

namespace brx::text {

// Needs i < s.size(). Lead bytes C0, C1 and F5 to FF never start a sequence. Example: C3 A9 gives
// (0x03 << 6) | 0x29 = U+00E9, length 2.
std::pair<char32_t, std::size_t> decode_utf8(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t j) { return static_cast<unsigned char>(s[j]); };
  const unsigned char c = b(i);
  if (c < 0x80) return {c, 1};
  std::size_t n = 0;
  char32_t cp = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return {c, 1};
  }
  // A sequence cut off by the end of the text is the lead byte alone; its continuation bytes then
  // read as invalid bytes one by one.
  if (i + n > s.size()) return {c, 1};
  for (std::size_t j = 1; j < n; ++j) {
    if ((b(i + j) & 0xC0) != 0x80) return {c, 1};
    cp = (cp << 6) | (b(i + j) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not valid scalars.
  const char32_t min = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {c, 1};
  return {cp, n};
}

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Characters a message shows as an escape: controls, separators other than the
// plain space, and the invisible format characters.
bool is_unprintable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c == 0x20) return false;
  if (is_white_space(c)) return true;
  return c == 0xAD || c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F) ||
         c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

// Start of the last code point that ends at `end` (exclusive).
std::size_t last_start(std::string_view s, std::size_t end) {
  // Needs end > 0. For "a" then a lone A9, stepping back reaches 'a', which decodes to length 1,
  // not 2, so the lone byte is taken by itself.
  std::size_t i = end - 1;
  for (std::size_t back = 0; back < 3 && i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; ++back) --i;
  return decode_utf8(s, i).second == end - i ? i : end - 1;
}

}  // namespace

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    auto [cp, n] = decode_utf8(s, begin);
    // An invalid byte decodes to its own value, so 0x85 or 0xA0 would pass as NEL or no-break
    // space; such a byte stops the trim instead.
    if (n == 1 && static_cast<unsigned char>(s[begin]) >= 0x80) break;
    if (!is_white_space(cp)) break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const std::size_t start = last_start(s, end);
    auto [cp, n] = decode_utf8(s, start);
    if (start + n != end || (n == 1 && static_cast<unsigned char>(s[start]) >= 0x80)) break;
    if (!is_white_space(cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::size_t char_count(std::string_view s) {
  std::size_t count = 0;
  // Each step advances at least one byte, so each invalid byte counts once.
  for (std::size_t i = 0; i < s.size(); ++count) i += decode_utf8(s, i).second;
  return count;
}

std::string debug_quote(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    auto [cp, n] = decode_utf8(s, i);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (is_unprintable(cp) || (n == 1 && cp >= 0x80)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
          out += buf;
        } else {
          out.append(s.substr(i, n));
        }
    }
    i += n;
  }
  out.push_back('"');
  return out;
}

bool has_control_byte(std::string_view s) {
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  // Lowering keeps the length, so the size test only skips building two copies.
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

}  // namespace brx::text
