/*
 * A pull reader over a JSON text held whole. The caller asks peek for the kind of the next value
 * and consumes it with the matching take_ or begin_ method, walking an object by next_key and
 * colon and an array by next_element until they report its end, then calls finish. The open_ stack
 * records, for each open container, whether its first member is still due and how many elements
 * were taken; its depth is capped at kMaxDepth. In Mode::value, error_at adds no position, and
 * skip and take_sorted pass over the text without checking it, since it was read whole before.
 */
#include "json/text_source.hpp"

#include "json/format.hpp"
#include "util/decimal.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <forward_list>
#include <system_error>

namespace brx::json {

namespace {
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingChars = "trailing characters";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kControlChar = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kRecursion = "recursion limit exceeded";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Writes a code point as one to four UTF-8 bytes, chosen by range; scan_string passes only values
// up to U+10FFFF that are not surrogates.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}
}  // namespace

// Reads back the digits that take_number_value kept in a binary value; any other value gives none.
std::optional<std::string_view> big_integer_text(const Value& v) {
  if (!v.is_binary()) return std::nullopt;
  const auto& bytes = v.get_binary();
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

ReadError TextSource::error_at(std::string_view msg, std::size_t index) const {
  if (mode_ == Mode::value) return ReadError{std::string(msg)};
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < index && i < s_.size(); ++i) {
    if (s_[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  std::string m(msg);
  m += " at line ";
  m += std::to_string(line);
  m += " column ";
  m += std::to_string(column);
  return ReadError{std::move(m)};
}

std::expected<Kind, ReadError> TextSource::peek() {
  skip_ws();
  if (pos_ >= s_.size()) return std::unexpected(peek_fail(kEofValue));
  // The kind is judged by the first byte alone; the take_ method that follows checks the rest.
  switch (s_[pos_]) {
    case 'n': return Kind::Null;
    case 't':
    case 'f': return Kind::Bool;
    case '"': return Kind::String;
    case '[': return Kind::Array;
    case '{': return Kind::Object;
    case '-': return Kind::Number;
    default:
      if (is_digit(s_[pos_])) return Kind::Number;
      return std::unexpected(peek_fail(kExpectedValue));
  }
}

// Each expected byte is consumed before it is compared, so fail runs with pos_ past the byte that
// differs, and a text cut short fails as EOF.
std::expected<void, ReadError> TextSource::ident(std::string_view rest) {
  for (char c : rest) {
    if (pos_ >= s_.size()) return std::unexpected(fail(kEofValue));
    if (s_[pos_++] != c) return std::unexpected(fail(kExpectedIdent));
  }
  return {};
}

// Precondition: peek saw 'n' here; stepping over it leaves ident to check "ull".
std::expected<void, ReadError> TextSource::take_null() {
  ++pos_;
  return ident("ull");
}

std::expected<bool, ReadError> TextSource::take_bool() {
  // The first byte decides between true and false, since peek let through only 't' or 'f'.
  if (s_[pos_++] == 't') {
    if (auto r = ident("rue"); !r) return std::unexpected(r.error());
    return true;
  }
  if (auto r = ident("alse"); !r) return std::unexpected(r.error());
  return false;
}

// Follows the JSON number grammar without converting: "-12.5e3" gives that text, flagged negative
// and float. A leading zero may not be followed by a digit, so "01" fails before its second digit
// is consumed. A fraction or exponent with no digit fails as invalid, or as EOF at the text's end.
std::expected<TextSource::NumberText, ReadError> TextSource::scan_number() {
  const std::size_t start = pos_;
  const bool negative = s_[pos_] == '-';
  if (negative) ++pos_;
  if (pos_ >= s_.size()) return std::unexpected(fail(kEofValue));
  if (!is_digit(s_[pos_])) {
    ++pos_;
    return std::unexpected(fail(kInvalidNumber));
  }
  if (s_[pos_] == '0') {
    ++pos_;
    if (pos_ < s_.size() && is_digit(s_[pos_])) return std::unexpected(peek_fail(kInvalidNumber));
  } else {
    while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
  }
  bool is_float = false;
  if (pos_ < s_.size() && s_[pos_] == '.') {
    is_float = true;
    ++pos_;
    if (pos_ >= s_.size()) return std::unexpected(fail(kEofValue));
    if (!is_digit(s_[pos_])) {
      ++pos_;
      return std::unexpected(fail(kInvalidNumber));
    }
    while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
  }
  if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
    is_float = true;
    ++pos_;
    if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
    if (pos_ >= s_.size()) return std::unexpected(fail(kEofValue));
    if (!is_digit(s_[pos_])) {
      ++pos_;
      return std::unexpected(fail(kInvalidNumber));
    }
    while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
  }
  return NumberText{s_.substr(start, pos_ - start), negative, is_float};
}

// Non-negative integers parse as uint64 and negative ones as int64. from_chars refuses overflow,
// so "18446744073709551616" gives none here and is converted as a double later. "-0" parses to 0
// and is refused by the nonzero test.
std::optional<Number> TextSource::whole_number(const NumberText& n) {
  if (n.is_float) return std::nullopt;
  const char* b = n.text.data();
  const char* e = b + n.text.size();
  if (!n.negative) {
    std::uint64_t u = 0;
    if (std::from_chars(b, e, u).ec == std::errc{}) return Number{u};
  } else {
    std::int64_t i = 0;
    if (std::from_chars(b, e, i).ec == std::errc{} && i != 0) return Number{i};
  }
  return std::nullopt;
}

std::expected<Number, ReadError> TextSource::to_number(const NumberText& n) const {
  if (auto whole = whole_number(n)) return *whole;
  // Integers beyond 64 bits, and "-0", arrive as floats.
  auto d = decimal::to_double(n.text);
  // Any conversion failure is reported as out of range; scan_number has already checked the text's
  // form.
  if (!d) return std::unexpected(fail(kNumberOutOfRange));
  return Number{*d};
}

std::expected<Number, ReadError> TextSource::take_number() {
  auto n = scan_number();
  if (!n) return std::unexpected(n.error());
  return to_number(*n);
}

std::expected<Value, ReadError> TextSource::take_number_value() {
  auto n = scan_number();
  if (!n) return std::unexpected(n.error());
  // Under Integers::keep_kind, an integer too large for 64 bits keeps its exact digits as a binary
  // value rather than being rounded. "-0", refused by whole_number, becomes unsigned 0 so that it
  // stays an integer.
  if (integers_ == Integers::keep_kind && !n->is_float && !whole_number(*n)) {
    if (n->text == "-0") return Value(std::uint64_t{0});
    return Value::binary(std::vector<std::uint8_t>(n->text.begin(), n->text.end()));
  }
  auto number = to_number(*n);
  if (!number) return std::unexpected(number.error());
  return to_value(*number);
}

// Validates one string and, when out is not null, decodes it into out; with a null out it only
// checks, as skipping needs. pos_ starts on the opening quote and ends past the closing one.
std::expected<void, ReadError> TextSource::scan_string(std::string* out) {
  ++pos_;  // opening quote
  for (;;) {
    // Fast path: copy a run of ordinary bytes at once.
    std::size_t run = pos_;
    while (run < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[run]);
      // The fast run stops at anything needing care: the quote, a backslash, a raw control byte,
      // or the first byte of a multibyte sequence.
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++run;
    }
    if (out != nullptr) out->append(s_.data() + pos_, run - pos_);
    pos_ = run;
    if (pos_ >= s_.size()) return std::unexpected(fail(kEofString));
    const auto c = static_cast<unsigned char>(s_[pos_]);
    if (c == '"') {
      ++pos_;
      return {};
    }
    if (c < 0x20) {
      ++pos_;
      return std::unexpected(fail(kControlChar));
    }
    // Multibyte UTF-8 is validated with utf8_sequence_length and copied unchanged.
    if (c >= 0x80) {
      const std::size_t n = utf8_sequence_length(s_, pos_);
      if (n == 0) {
        ++pos_;
        return std::unexpected(fail(kInvalidCodePoint));
      }
      if (out != nullptr) out->append(s_.data() + pos_, n);
      pos_ += n;
      continue;
    }
    // Escape.
    ++pos_;
    if (pos_ >= s_.size()) return std::unexpected(fail(kEofString));
    const char e = s_[pos_++];
    char simple = 0;
    switch (e) {
      case '"': simple = '"'; break;
      case '\\': simple = '\\'; break;
      case '/': simple = '/'; break;
      case 'b': simple = '\b'; break;
      case 'f': simple = '\f'; break;
      case 'n': simple = '\n'; break;
      case 'r': simple = '\r'; break;
      case 't': simple = '\t'; break;
      case 'u': break;
      default: return std::unexpected(fail(kInvalidEscape));
    }
    // No short escape maps to zero, so zero here means only the u escape.
    if (simple != 0) {
      if (out != nullptr) out->push_back(simple);
      continue;
    }
    const auto hex4 = [&]() -> std::expected<std::uint32_t, ReadError> {
      std::uint32_t v = 0;
      for (int i = 0; i < 4; ++i) {
        if (pos_ >= s_.size()) return std::unexpected(fail(kEofString));
        const int d = text::hex_digit(s_[pos_++]);
        if (d < 0) return std::unexpected(fail(kInvalidEscape));
        v = (v << 4) | static_cast<std::uint32_t>(d);
      }
      return v;
    };
    auto n1 = hex4();
    if (!n1) return std::unexpected(n1.error());
    std::uint32_t cp = *n1;
    // A low surrogate may not come first, and a high one must be followed at once by a backslash,
    // a u and a low surrogate. Other four-digit code points, U+0000 included, are taken as they
    // are.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return std::unexpected(fail(kLoneSurrogate));
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (pos_ >= s_.size()) return std::unexpected(fail(kEofString));
      if (s_[pos_] != '\\') return std::unexpected(fail(kEndOfHexEscape));
      ++pos_;
      if (pos_ >= s_.size()) return std::unexpected(fail(kEofString));
      if (s_[pos_] != 'u') return std::unexpected(fail(kEndOfHexEscape));
      ++pos_;
      auto n2 = hex4();
      if (!n2) return std::unexpected(n2.error());
      if (*n2 < 0xDC00 || *n2 > 0xDFFF) return std::unexpected(fail(kLoneSurrogate));
      // Example: D83D then DE00 gives (0x3D << 10 | 0x200) + 0x10000 = 0x1F600.
      cp = (((cp - 0xD800) << 10) | (*n2 - 0xDC00)) + 0x10000;
    }
    if (out != nullptr) append_utf8(*out, cp);
  }
}

std::expected<std::string, ReadError> TextSource::take_string() {
  std::string out;
  if (auto r = scan_string(&out); !r) return std::unexpected(r.error());
  return out;
}

// The depth cap is checked before the bracket is consumed; each new container starts with its
// first member due and no elements taken.
std::expected<void, ReadError> TextSource::push(bool object) {
  if (open_.size() >= kMaxDepth) return std::unexpected(peek_fail(kRecursion));
  ++pos_;
  open_.push_back(Open{true, object, 0});
  return {};
}

std::expected<void, ReadError> TextSource::begin_object() { return push(true); }
std::expected<void, ReadError> TextSource::begin_array() { return push(false); }

// Returns none at '}', popping the object. A comma is required only after the first member, and a
// '}' right after a comma is a trailing comma. key_start_ records the opening quote, so that
// take_sorted_object can slice the key as written.
std::expected<std::optional<std::string>, ReadError> TextSource::next_key() {
  skip_ws();
  if (pos_ >= s_.size()) return std::unexpected(peek_fail(kEofObject));
  char c = s_[pos_];
  if (c == '}') {
    ++pos_;
    open_.pop_back();
    return std::optional<std::string>{};
  }
  if (open_.back().first) {
    open_.back().first = false;
  } else {
    if (c != ',') return std::unexpected(peek_fail(kObjectCommaOrEnd));
    ++pos_;
    skip_ws();
    if (pos_ >= s_.size()) return std::unexpected(peek_fail(kEofValue));
    c = s_[pos_];
    if (c == '}') return std::unexpected(peek_fail(kTrailingComma));
  }
  if (c != '"') return std::unexpected(peek_fail(kKeyMustBeString));
  key_start_ = pos_;
  auto k = take_string();
  if (!k) return std::unexpected(k.error());
  return std::optional<std::string>(std::move(*k));
}

std::expected<void, ReadError> TextSource::colon() {
  skip_ws();
  if (pos_ >= s_.size()) return std::unexpected(peek_fail(kEofObject));
  if (s_[pos_] != ':') return std::unexpected(peek_fail(kExpectedColon));
  ++pos_;
  return {};
}

// The array counterpart of next_key: false at ']', popping the array. Each element announced bumps
// taken, which end_record_array reads.
std::expected<bool, ReadError> TextSource::next_element() {
  skip_ws();
  if (pos_ >= s_.size()) return std::unexpected(peek_fail(kEofList));
  char c = s_[pos_];
  if (c == ']') {
    ++pos_;
    open_.pop_back();
    return false;
  }
  if (open_.back().first) {
    open_.back().first = false;
  } else {
    if (c != ',') return std::unexpected(peek_fail(kListCommaOrEnd));
    ++pos_;
    skip_ws();
    if (pos_ < s_.size() && s_[pos_] == ']') return std::unexpected(peek_fail(kTrailingComma));
  }
  ++open_.back().taken;
  return true;
}

// Closes an array once a caller has taken what it wanted. In value mode the rest is skipped and
// counted: with 2 wanted out of 4, two more elements are skipped and the error reads "invalid
// length 4, expected fewer elements in array". In the other mode only ']' closes it; a comma
// followed by ']' fails as a trailing comma, and anything else as trailing characters.
std::expected<void, ReadError> TextSource::end_record_array() {
  if (mode_ == Mode::value) {
    // A generic value names the array by its length: count what is left. The text
    // has been read whole before, so skipping cannot fail.
    const std::size_t wanted = open_.back().taken;
    for (;;) {
      const std::size_t taken = open_.back().taken;
      auto more = next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more && taken == wanted) return {};
      if (!*more) {
        return std::unexpected(fail("invalid length " + std::to_string(taken) + ", expected fewer elements in array"));
      }
      if (auto r = skip(); !r) return r;
    }
  }
  skip_ws();
  if (pos_ >= s_.size()) return std::unexpected(peek_fail(kEofList));
  const char c = s_[pos_];
  if (c == ']') {
    ++pos_;
    open_.pop_back();
    return {};
  }
  if (c == ',') {
    ++pos_;
    skip_ws();
    if (pos_ < s_.size() && s_[pos_] == ']') return std::unexpected(peek_fail(kTrailingComma));
  }
  return std::unexpected(peek_fail(kTrailingChars));
}

// Only whitespace may follow the top value.
std::expected<void, ReadError> TextSource::finish() {
  skip_ws();
  if (pos_ < s_.size()) return std::unexpected(peek_fail(kTrailingChars));
  return {};
}

// Precondition: positioned on a value. Outside value mode, each container goes through begin_array
// or begin_object, so the depth cap applies. The inner loop steps to the next value to skip, or
// closes containers until the stack is back at its size on entry.
std::expected<void, ReadError> TextSource::skip() {
  if (mode_ == Mode::value) {
    skip_checked();
    return {};
  }
  // Iterative: the depth is bounded by the container stack, not the machine stack.
  const std::size_t base = open_.size();
  for (;;) {
    auto k = peek();
    if (!k) return std::unexpected(k.error());
    if (*k == Kind::Array) {
      if (auto r = begin_array(); !r) return r;
    } else if (*k == Kind::Object) {
      if (auto r = begin_object(); !r) return r;
    } else if (auto r = skip_scalar(*k); !r) {
      return r;
    }
    // Find the next value to skip, closing finished containers.
    for (;;) {
      if (open_.size() == base) return {};
      if (open_.back().object) {
        auto key = next_key();
        if (!key) return std::unexpected(key.error());
        // A closed object sends the loop on to look for its parent's next member.
        if (!*key) continue;
        if (auto c = colon(); !c) return c;
        break;
      }
      auto more = next_element();
      if (!more) return std::unexpected(more.error());
      if (*more) break;
    }
  }
}

std::expected<Value, ReadError> TextSource::take_any() {
  // Recursion here is bounded by the nesting limit of begin_object/begin_array.
  auto k = peek();
  if (!k) return std::unexpected(k.error());
  switch (*k) {
    case Kind::Null:
      if (auto r = take_null(); !r) return std::unexpected(r.error());
      return Value(nullptr);
    case Kind::Bool: {
      auto b = take_bool();
      if (!b) return std::unexpected(b.error());
      return Value(*b);
    }
    case Kind::Number:
      return take_number_value();
    case Kind::String: {
      auto t = take_string();
      if (!t) return std::unexpected(t.error());
      return Value(std::move(*t));
    }
    case Kind::Array: {
      if (auto r = begin_array(); !r) return std::unexpected(r.error());
      Value out = Value::array();
      for (;;) {
        auto more = next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) return out;
        auto e = take_any();
        if (!e) return e;
        out.push_back(std::move(*e));
      }
    }
    case Kind::Object: {
      if (auto r = begin_object(); !r) return std::unexpected(r.error());
      Value out = Value::object();
      auto& obj = out.get_ref<Members&>();
      for (;;) {
        auto key = next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) return out;
        if (auto c = colon(); !c) return std::unexpected(c.error());
        auto e = take_any();
        if (!e) return e;
        // A repeated key keeps its last value.
        obj.insert_or_assign(std::move(**key), std::move(*e));
      }
    }
  }
  return Value(nullptr);
}

std::expected<void, ReadError> TextSource::skip_scalar(Kind kind) {
  // Each scalar is consumed as take_any consumes it, so that it fails alike.
  switch (kind) {
    case Kind::Null: return take_null();
    case Kind::Bool:
      if (auto r = take_bool(); !r) return std::unexpected(r.error());
      return {};
    case Kind::Number:
      // Numbers go through take_number_value, so out-of-range text fails here as in take_any, even
      // though the value is dropped.
      if (auto r = take_number_value(); !r) return std::unexpected(r.error());
      return {};
    // A null target validates the string without building it.
    case Kind::String: return scan_string(nullptr);
    case Kind::Array:
    case Kind::Object: break;
  }
  return {};
}

// Appends the scalar exactly as written, escapes and number spelling included.
std::expected<void, ReadError> TextSource::copy_scalar(Kind kind, std::string& out) {
  const std::size_t start = pos_;
  if (auto r = skip_scalar(kind); !r) return r;
  out.append(s_.substr(start, pos_ - start));
  return {};
}

// In value mode, the value's span is copied as found by skip_checked. Otherwise one member stack
// is made here and shared by all nested objects.
std::expected<void, ReadError> TextSource::take_sorted(std::string& out) {
  if (mode_ == Mode::value) {
    // Sorted already: the text as it stands.
    skip_ws();
    const std::size_t start = pos_;
    skip_checked();
    out.append(s_.substr(start, pos_ - start));
    return {};
  }
  MemberStack stack;
  return take_sorted(out, stack);
}

std::expected<void, ReadError> TextSource::take_sorted(std::string& out, MemberStack& stack) {
  // Recursion here is bounded by the nesting limit, as in take_any.
  auto k = peek();
  if (!k) return std::unexpected(k.error());
  if (*k == Kind::Object) return take_sorted_object(out, stack);
  // Scalars are copied as written and arrays keep their order; only objects are reordered.
  if (*k != Kind::Array) return copy_scalar(*k, out);
  if (auto r = begin_array(); !r) return r;
  out.push_back('[');
  for (bool first = true;; first = false) {
    auto more = next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    if (!first) out.push_back(',');
    if (auto r = take_sorted(out, stack); !r) return r;
  }
  out.push_back(']');
  return {};
}

namespace {

// Key order, and of a repeated key its members in the order written.
template <class It>
void sort_members(It first, It last) {
  std::sort(first, last, [](const auto& a, const auto& b) { return a.key != b.key ? a.key < b.key : a.begin < b.begin; });
}

// Of sorted members, drops all but the last of each key; returns the new end.
template <class It>
It keep_last(It first, It last) {
  It out = first;
  // Example: keys b, a, b written at 1, 5, 9 sort to a@5, b@1, b@9, and the run of b keeps b@9,
  // the one written last.
  for (It it = first; it != last; ++it) {
    if (std::next(it) != last && std::next(it)->key == it->key) continue;
    *out++ = *it;
  }
  return out;
}

}  // namespace

// Members are written to out as they are read, and each is recorded on the stack with its key and
// its span from key to value end, commas excluded. While keys come strictly ascending, the text
// written is final; otherwise the region after '{' is rebuilt at the end from the sorted,
// deduplicated spans, with commas put back.
std::expected<void, ReadError> TextSource::take_sorted_object(std::string& out, MemberStack& stack) {
  if (auto r = begin_object(); !r) return r;
  out.push_back('{');
  const std::size_t region = out.size();
  const std::size_t base = stack ? stack->size() : 0;
  std::forward_list<std::string> decoded;  // keys written with escapes
  bool ascending = true;
  // Past this many members held, the repeated keys are dropped, so that a key
  // given again and again holds one member.
  std::size_t compact_at = 4096;
  for (;;) {
    auto key = next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    const std::string_view token = s_.substr(key_start_, pos_ - key_start_);
    if (auto c = colon(); !c) return c;
    // Every escape is longer than what it stands for.
    std::string_view name = token.substr(1, token.size() - 2);
    // Equal length means the key had no escape, so the raw slice of s_ is the key. Otherwise the
    // decoded key is kept in the forward_list, whose nodes never move, so the view stays valid.
    if (name.size() != (*key)->size()) name = decoded.emplace_front(std::move(**key));
    if (!stack) stack.emplace();
    if (stack->size() > base) {
      out.push_back(',');
      // A nested object cuts its members off again at its end, so back() is this object's latest
      // member; a repeated key also breaks strict ascent, which forces deduplication.
      ascending = ascending && stack->back().key < name;
    }
    const std::size_t begin = out.size();
    out.append(token);
    out.push_back(':');
    if (auto r = take_sorted(out, stack); !r) return r;
    stack->push_back(Member{name, begin, out.size()});
    // Compaction drops only stack entries: the dropped members' bytes stay in out but are left out
    // when the region is rebuilt. compact_at becomes twice the number of survivors when that is
    // larger: 4096 copies of one key compact to 1, and the threshold stays 4096.
    if (!ascending && stack->size() - base >= compact_at) {
      const auto first = stack->begin() + static_cast<std::ptrdiff_t>(base);
      sort_members(first, stack->end());
      stack->erase(keep_last(first, stack->end()), stack->end());
      compact_at = std::max(compact_at, 2 * (stack->size() - base));
    }
  }
  if (!ascending) {
    const auto first = stack->begin() + static_cast<std::ptrdiff_t>(base);
    sort_members(first, stack->end());
    const auto last = keep_last(first, stack->end());
    std::string sorted;
    sorted.reserve(out.size() - region);
    for (auto it = first; it != last; ++it) {
      if (!sorted.empty()) sorted.push_back(',');
      sorted.append(out, it->begin, it->end - it->begin);
    }
    out.resize(region);
    out += sorted;
  }
  // Leaves the stack as the enclosing object had it.
  if (stack) stack->resize(base);
  out.push_back('}');
  return {};
}

// Skips one value without validating it. Strings jump over each escaped byte, brackets raise and
// lower the depth, and any other run ends at a delimiter. It stops once the depth is back at zero,
// or at a closing bracket met at depth zero, which it leaves unconsumed as the end of the
// enclosing container.
void TextSource::skip_checked() {
  skip_ws();
  std::size_t depth = 0;
  while (pos_ < s_.size()) {
    const char c = s_[pos_];
    if (c == '"') {
      for (++pos_; pos_ < s_.size() && s_[pos_] != '"'; ++pos_) {
        if (s_[pos_] == '\\') ++pos_;
      }
      // An unterminated string ends the skip at the text's end.
      pos_ = std::min(pos_ + 1, s_.size());
    } else if (c == '[' || c == '{') {
      ++depth;
      ++pos_;
      continue;
    } else if (c == ']' || c == '}') {
      if (depth == 0) return;
      --depth;
      ++pos_;
    } else if (c == ',' || c == ':' || c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      ++pos_;
      continue;
    } else {
      while (pos_ < s_.size() && std::strchr(",:]} \n\t\r", s_[pos_]) == nullptr) ++pos_;
    }
    if (depth == 0) return;
  }
}

// Scalars are consumed so that their value can be quoted, as in "invalid type: integer `5`,
// expected a string"; containers are only named and stay unread. A failure reading the value
// itself is returned instead.
ReadError TextSource::invalid_type(std::string_view exp) {
  std::string got;
  auto k = peek();
  if (!k) return k.error();
  switch (*k) {
    case Kind::Null:
      if (auto r = take_null(); !r) return r.error();
      got = "null";
      break;
    case Kind::Bool: {
      auto b = take_bool();
      if (!b) return b.error();
      got = *b ? "boolean `true`" : "boolean `false`";
      break;
    }
    case Kind::Number: {
      // This uses take_number, not take_number_value, so an integer beyond 64 bits is described as
      // a floating point value.
      auto n = take_number();
      if (!n) return n.error();
      got = describe_number(*n);
      break;
    }
    case Kind::String: {
      auto t = take_string();
      if (!t) return t.error();
      got = describe_string(*t);
      break;
    }
    case Kind::Array: got = "sequence"; break;
    case Kind::Object: got = "map"; break;
  }
  std::string m = "invalid type: ";
  m += got;
  m += ", expected ";
  m += exp;
  return fail(m);
}

}  // namespace brx::json
