#include "toml/traps.hpp"

#include "toml/syntax.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace brx::toml_text {
namespace {

// What the TOML library skips as blank within a line: space and tab, and the
// Unicode spaces it accepts besides (U+FEFF and U+200B among them).
bool is_library_blank(char32_t c) {
  return c == ' ' || c == '\t' || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200B) ||
         c == 0x202F || c == 0x205F || c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

std::size_t skip_blanks(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    const auto [cp, n] = text::decode_utf8(s, i);
    if (!is_library_blank(cp)) break;
    i += n;
  }
  return i;
}

bool can_open_header_key(char c) { return is_bare_key_char(c) || c == '"' || c == '\'' || c == ']'; }

// Past the string that opens at s[i]: basic or literal, one line or multi-line.
std::size_t skip_string(std::string_view s, std::size_t i) {
  const char quote = s[i];
  const bool escapes = quote == '"';
  if (s.substr(i, 3) == std::string(3, quote)) {
    i += 3;
    while (i < s.size()) {
      if (escapes && s[i] == '\\') {
        i += 2;
      } else if (s[i] == quote) {
        const std::size_t run_start = i;
        while (i < s.size() && s[i] == quote) ++i;
        // Up to two quotes may stand before the closing three.
        if (i - run_start >= 3) return i;
      } else {
        ++i;
      }
    }
    return s.size();
  }
  for (++i; i < s.size() && s[i] != '\n'; ++i) {
    if (escapes && s[i] == '\\') {
      ++i;
    } else if (s[i] == quote) {
      return i + 1;
    }
  }
  return i;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_line_separator(char32_t c) { return c == 0x85 || c == 0x2028 || c == 0x2029; }

// What ends a value for the library: white space of any kind, "]", "}", "," or "#".
bool ends_value(std::string_view s, std::size_t i) {
  const char c = s[i];
  if (c == ' ' || c == '\t' || (c >= '\n' && c <= '\r') || c == ']' || c == '}' || c == ',' || c == '#') return true;
  const char32_t cp = text::decode_utf8(s, i).first;
  return is_library_blank(cp) || is_line_separator(cp);
}

std::size_t next_char(std::string_view s, std::size_t i) { return i + text::decode_utf8(s, i).second; }

// Where a key's bare word stops: at white space, punctuation of the document or a quote.
std::size_t key_end(std::string_view s, std::size_t i) {
  constexpr std::string_view stops = "\n\r[]{},#=\"'";
  while (i < s.size() && stops.find(s[i]) == std::string_view::npos && skip_blanks(s, i) == i) i = next_char(s, i);
  return i;
}

// Where the library stops reading a value's word to tell its kind: only at what
// ends a value, quotes and "=" included in the word.
std::size_t value_end(std::string_view s, std::size_t i) {
  while (i < s.size() && !ends_value(s, i)) i = next_char(s, i);
  return i;
}

// The value word s[begin, end) as the library's date-time reading meets it.
std::optional<Trap> date_time_trap(std::string_view s, std::size_t begin, std::size_t end) {
  const std::string_view word = s.substr(begin, end - begin);
  const auto date_at = [](std::string_view w) {
    if (w.size() < 10 || w[4] != '-' || w[7] != '-') return false;
    for (std::size_t k : {0, 1, 2, 3, 5, 6, 8, 9}) {
      if (!is_digit(w[k])) return false;
    }
    return true;
  };
  // A date and a "T" with something other than the time's first digit after it.
  if (date_at(word) && word.size() >= 11 && (word[10] == 'T' || word[10] == 't') &&
      (word.size() == 11 || !is_digit(word[11]))) {
    return Trap{begin + 11, "date-time: expected the time after 'T'"};
  }
  // A word of ten characters (underscores not counted) with dashes where a
  // date has them, a blank and a lone digit: the library looks for the rest of a
  // time past the value's end.
  std::vector<char32_t> shape;
  for (std::size_t k = begin; k < end && shape.size() <= 10;) {
    const auto [cp, n] = text::decode_utf8(s, k);
    if (cp != '_') shape.push_back(cp);
    k += n;
  }
  if (shape.size() == 10 && shape[0] >= '0' && shape[0] <= '9' && shape[4] == '-' && shape[7] == '-' &&
      end + 2 < s.size() && s[end] == ' ' && is_digit(s[end + 1]) && ends_value(s, end + 2)) {
    return Trap{end + 2, "date-time: expected the time after the date"};
  }
  return std::nullopt;
}

}  // namespace

// The text is followed through its strings, comments, brackets, keys and values
// the way a valid document has them. Where a text is invalid before a trap the
// library stops there itself, so misreading such a text changes at most the
// wording of its failure.
std::optional<Trap> find_trap(std::string_view s) {
  struct Open {
    char bracket;       // the '[' or '{' of a value being read
    std::size_t level;  // of an array's elements; of an inline table itself
  };
  std::vector<Open> open;
  bool line_start = true;  // nothing but blanks yet on a line of the document itself
  bool in_header = false;
  bool header_open = false;  // inside the brackets of the header being read
  bool key_next = true;      // a bare word here is a key, not a value
  bool key_started = false;  // a part of that key has been read
  std::size_t header_level = 0;  // parts of the last table header
  std::size_t key_level = 0;     // level of the key part being read
  std::size_t table_names = 0;   // header parts and dotted-key parts but the last, so far
  // A header part, or a key part followed by a dot, names a table.
  const auto names_table = [&](std::size_t at) -> std::optional<Trap> {
    if (++table_names > kMaxTableNames) return Trap{at, kTooManyTables};
    return std::nullopt;
  };
  // A key starts one level below the table it goes into.
  const auto key_part = [&](std::size_t at) -> std::optional<Trap> {
    if (!key_started) {
      key_started = true;
      key_level = open.empty() ? header_level : open.back().level;
    }
    if (++key_level > kMaxDepth) return Trap{at, kKeyTooDeep};
    return std::nullopt;
  };
  // Where a value's bracket opens: below the key it belongs to, or among an array's elements.
  const auto value_level = [&] { return !open.empty() && open.back().bracket == '[' ? open.back().level : key_level; };
  const auto in_key = [&] { return key_next && (open.empty() || open.back().bracket == '{'); };
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\n') {
      ++i;
      if (open.empty()) {
        line_start = true;
        in_header = false;
        key_next = true;
        key_started = false;
      }
      continue;
    }
    if (const std::size_t past = skip_blanks(s, i); past != i) {
      i = past;
      continue;
    }
    if (c == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      // A quoted key part: the dots around it count the parts.
      if (!in_header && in_key() && !key_started) {
        if (auto trap = key_part(i)) return trap;
      }
      i = skip_string(s, i);
      line_start = false;
      continue;
    }
    if (in_header) {
      if (header_open && c == '.') {
        if (++header_level > kMaxDepth) return Trap{i, kKeyTooDeep};
        if (auto trap = names_table(i)) return trap;
      }
      if (c == ']') header_open = false;
      i = next_char(s, i);
      continue;
    }
    if (line_start && c == '[') {
      line_start = false;
      in_header = true;
      header_open = true;
      header_level = 1;
      if (auto trap = names_table(i)) return trap;
      std::size_t at = skip_blanks(s, i + 1);
      if (at < s.size() && s[at] == '[') {
        // "[ [" is refused by the library itself.
        if (at != i + 1) {
          i = at;
          continue;
        }
        at = skip_blanks(s, at + 1);
      }
      if (at < s.size() && !can_open_header_key(s[at])) return Trap{at, "table header: expected a key"};
      i = at;
      continue;
    }
    line_start = false;
    if (!open.empty() && open.back().bracket == '[' &&
        (c == '}' || is_line_separator(text::decode_utf8(s, i).first))) {
      return Trap{i, "array: expected a value"};
    }
    switch (c) {
      case '=':
        key_next = false;
        ++i;
        continue;
      case '[': {
        const std::size_t level = value_level() + 1;
        if (level > kMaxDepth) return Trap{i, kArrayTooDeep};
        open.push_back({c, level});
        ++i;
        continue;
      }
      case '{':
        open.push_back({c, value_level()});
        key_next = true;
        key_started = false;
        ++i;
        continue;
      case ']':
      case '}':
        if (!open.empty()) open.pop_back();
        ++i;
        continue;
      case ',':
        if (!open.empty() && open.back().bracket == '{') {
          key_next = true;
          key_started = false;
        }
        ++i;
        continue;
      default:
        break;
    }
    if (!in_key()) {
      const std::size_t end = value_end(s, i);
      if (auto trap = date_time_trap(s, i, end)) return trap;
      i = std::max(end, next_char(s, i));
      continue;
    }
    // A bare key part, or the dots that join the parts.
    const std::size_t end = std::max(key_end(s, i), next_char(s, i));
    for (std::size_t k = i; k < end; ++k) {
      if (s[k] == '.') {
        if (auto trap = names_table(k)) return trap;
      }
      if (s[k] == '.' || !key_started) {
        if (auto trap = key_part(k)) return trap;
      }
    }
    i = end;
  }
  return std::nullopt;
}

}  // namespace brx::toml_text
