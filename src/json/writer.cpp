/*
 * Turns values into JSON text one token at a time, staging bytes in a 64 KiB buffer that flush()
 * hands to a string or to a locked stream. Every emitting method goes through before_value() or
 * key(), which use a count per open container to decide on a comma and, when pretty, on a newline
 * with two spaces per open level. So begin_ and end_ calls must pair up, and each key must be
 * followed by exactly one value. Strings pass through quoted(), which on stream writers may swap
 * in a masked form, then through escaped(), which keeps the output valid UTF-8. Generic values are
 * walked recursively, and a ValueText is parsed back with TextSource and replayed token by token.
 */
#include "json/writer.hpp"

#include "json/format.hpp"
#include "json/mask.hpp"
#include "json/text_source.hpp"
#include "platform/stream.hpp"

#include <charconv>
#include <cmath>

namespace brx::json {

// Builds a Value from whichever alternative the Number holds, so an integer stays an integer and a
// double stays a double.
Value to_value(const Number& n) {
  return std::visit([](auto x) { return Value(x); }, n.v);
}

// Only the stream writer turns masking on, and its buffer is reserved once so that appends up to
// kChunk do not reallocate.
JsonWriter::JsonWriter(std::FILE* stream, bool pretty) : stream_(stream), pretty_(pretty), masks_(true) {
  buf_.reserve(kChunk);
}

JsonWriter::JsonWriter(std::string& out, bool pretty) : out_(&out), pretty_(pretty) {}

// Flushes on destruction, so a string writer's output is complete only once the writer has gone
// out of scope.
JsonWriter::~JsonWriter() { flush(); }

void JsonWriter::flush() {
  if (buf_.empty()) return;
  if (out_ != nullptr) {
    out_->append(buf_);
  } else if (stream_ != nullptr) {
    // The caller holds the stream's lock.
    outcome_.add(platform::write_locked(stream_, buf_));
  }
  // The buffer is cleared whatever the write's outcome; a failed write is only recorded in
  // outcome_.
  buf_.clear();
}

void JsonWriter::newline_indent(std::size_t depth) {
  put('\n');
  for (std::size_t i = 0; i < depth; ++i) put("  ");
}

void JsonWriter::before_value() {
  // A value that follows key() gets no separator, because key() has already written the comma and
  // the indent.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // At top level there is no container count, so no comma or indent is written.
  if (counts_.empty()) return;
  // Post-increment: the first element sees 0 and gets no comma; in [1,2] the second element sees 1
  // and gets one.
  if (counts_.back()++ > 0) put(',');
  if (pretty_) newline_indent(counts_.size());
}

void JsonWriter::begin_object() {
  before_value();
  put('{');
  counts_.push_back(0);
}

void JsonWriter::end_object() {
  // Read before popping, so an empty object prints as {} without a newline even when pretty.
  const bool empty = counts_.back() == 0;
  counts_.pop_back();
  // The closing brace is indented at the parent's depth, one level less than the members.
  if (pretty_ && !empty) newline_indent(counts_.size());
  put('}');
}

void JsonWriter::key(std::string_view k) {
  // Must be called inside an open object: it reads counts_.back() and counts the key as one
  // member.
  if (counts_.back()++ > 0) put(',');
  if (pretty_) newline_indent(counts_.size());
  quoted(k);
  put(pretty_ ? std::string_view(": ") : std::string_view(":"));
  after_key_ = true;
}

void JsonWriter::begin_array() {
  before_value();
  put('[');
  counts_.push_back(0);
}

void JsonWriter::end_array() {
  const bool empty = counts_.back() == 0;
  counts_.pop_back();
  if (pretty_ && !empty) newline_indent(counts_.size());
  put(']');
}

void JsonWriter::null() {
  before_value();
  put("null");
}

void JsonWriter::boolean(bool b) {
  before_value();
  put(b ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::unsigned_int(std::uint64_t u) {
  before_value();
  // 24 bytes hold the 20 digits of the largest uint64, or the sign and 19 digits of the smallest
  // int64, so to_chars cannot run out of room.
  char tmp[24];
  auto r = std::to_chars(tmp, tmp + sizeof tmp, u);
  put(std::string_view(tmp, static_cast<std::size_t>(r.ptr - tmp)));
}

void JsonWriter::signed_int(std::int64_t i) {
  before_value();
  char tmp[24];
  auto r = std::to_chars(tmp, tmp + sizeof tmp, i);
  put(std::string_view(tmp, static_cast<std::size_t>(r.ptr - tmp)));
}

void JsonWriter::floating(double d) {
  // null() does its own before_value(), so this check comes first; otherwise the separator would
  // be written twice.
  if (!std::isfinite(d)) {
    null();
    return;
  }
  before_value();
  put(format_float(d));
}

void JsonWriter::number(const Number& n) {
  std::visit(
      [this](auto x) {
        using T = decltype(x);
        if constexpr (std::is_same_v<T, double>) {
          floating(x);
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          unsigned_int(x);
        } else {
          signed_int(x);
        }
      },
      n.v);
}

void JsonWriter::string(std::string_view s) {
  before_value();
  quoted(s);
}

void JsonWriter::quoted(std::string_view s) {
  // masked() is consulted only by stream writers; a string writer emits text exactly as given.
  if (masks_) {
    if (const auto m = masked(s)) {
      escaped(*m);
      return;
    }
  }
  escaped(s);
}

void JsonWriter::escaped(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  // Flushes up front when the string and its two quotes would not fit in what remains of the
  // chunk.
  if (buf_.size() + s.size() + 2 > kChunk) flush();
  put('"');
  std::size_t run = 0;  // start of the current run of bytes copied as they are
  const auto copy_run = [&](std::size_t end) {
    if (end > run) put(s.substr(run, end - run));
  };
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Printable ASCII other than the quote and the backslash stays in the current run and is later
    // copied with a single put.
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      // Validate the sequence: invalid bytes become U+FFFD so the output stays UTF-8.
      const std::size_t n = utf8_sequence_length(s, i);
      // A valid multi-byte sequence of n bytes stays in the run unchanged.
      if (n != 0) {
        i += n;
        continue;
      }
      copy_run(i);
      put("\xEF\xBF\xBD");
      // Only the single bad byte is replaced; the byte after it is examined afresh.
      run = ++i;
      continue;
    }
    copy_run(i);
    switch (c) {
      case '"': put("\\\""); break;
      case '\\': put("\\\\"); break;
      case '\b': put("\\b"); break;
      case '\t': put("\\t"); break;
      case '\n': put("\\n"); break;
      case '\f': put("\\f"); break;
      case '\r': put("\\r"); break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        put(std::string_view(esc, 6));
      }
    }
    run = ++i;
  }
  // Copies the trailing run, which is the whole string when nothing needed escaping.
  copy_run(s.size());
  put('"');
}

void JsonWriter::value(const Value& v) {
  switch (v.type()) {
    // Discarded and binary values have no JSON form, so both are written as null.
    case Value::value_t::null:
    case Value::value_t::discarded:
      null();
      break;
    case Value::value_t::boolean:
      boolean(v.get<bool>());
      break;
    case Value::value_t::number_unsigned:
      unsigned_int(v.get<std::uint64_t>());
      break;
    case Value::value_t::number_integer:
      signed_int(v.get<std::int64_t>());
      break;
    case Value::value_t::number_float:
      floating(v.get<double>());
      break;
    case Value::value_t::string:
      string(v.get_ref<const std::string&>());
      break;
    case Value::value_t::binary:
      null();
      break;
    case Value::value_t::array:
      begin_array();
      // Recurses once per nesting level of the value.
      for (const auto& e : v.get_ref<const Elements&>()) value(e);
      end_array();
      break;
    case Value::value_t::object:
      begin_object();
      for (const auto& [k, e] : v.get_ref<const Members&>()) {
        key(k);
        value(e);
      }
      end_object();
      break;
  }
}

namespace {

// Writes the value at the source's position, which a sorted text holds valid.
void write_sorted(TextSource& s, JsonWriter& w) {
  // Recursion here is bounded by the nesting limit of the text it was read from.
  auto k = s.peek();
  // If peek fails nothing is written, and a failed take likewise leaves its value out.
  if (!k) return;
  switch (*k) {
    case Kind::Null:
      if (s.take_null()) w.null();
      break;
    case Kind::Bool:
      if (auto b = s.take_bool()) w.boolean(*b);
      break;
    case Kind::Number:
      if (auto n = s.take_number()) w.number(*n);
      break;
    case Kind::String:
      if (auto t = s.take_string()) w.string(*t);
      break;
    case Kind::Array:
      if (!s.begin_array()) return;
      w.begin_array();
      for (auto more = s.next_element(); more && *more; more = s.next_element()) write_sorted(s, w);
      w.end_array();
      break;
    case Kind::Object:
      if (!s.begin_object()) return;
      w.begin_object();
      // The loop ends when next_key() yields no key at the end of the object, or when any step
      // fails.
      for (auto key = s.next_key(); key && *key && s.colon(); key = s.next_key()) {
        w.key(**key);
        write_sorted(s, w);
      }
      w.end_object();
      break;
  }
}

}  // namespace

void JsonWriter::value(const ValueText& v) {
  // The text is not copied verbatim; it is parsed and replayed token by token so that pretty
  // layout and stream masking apply to it as well.
  TextSource s(v.text(), Integers::widen, Mode::value);
  write_sorted(s, *this);
}

std::string to_compact(const Value& v) {
  std::string out;
  {
    JsonWriter w(out, false);
    w.value(v);
  }
  return out;
}

}  // namespace brx::json
