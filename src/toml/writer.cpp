#include "toml/writer.hpp"

#include "json/format.hpp"
#include "json/text_source.hpp"
#include "toml/syntax.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace brx::toml_text {
namespace {

using Written = std::expected<void, std::string>;
using T = json::Value::value_t;

Written refused(std::string text) { return std::unexpected(std::move(text)); }

Written out_of_range(std::string_view integer) {
  return refused("integer " + std::string(integer) + " is out of TOML's 64-bit signed range");
}

// The text being written: kept up to the size asked for, past it only counted.
class Sink {
 public:
  explicit Sink(std::size_t max_size) : max_(max_size) {}

  void append(std::string_view s) {
    size_ += s.size();
    if (size_ <= max_) {
      text_.append(s);
    } else {
      std::string().swap(text_);  // what cannot be used is let go at once
    }
  }
  void push_back(char c) { append(std::string_view(&c, 1)); }
  Sink& operator+=(std::string_view s) {
    append(s);
    return *this;
  }
  std::size_t size() const { return size_; }
  Document take() { return {std::move(text_), size_}; }

 private:
  std::size_t max_;
  std::size_t size_ = 0;
  std::string text_;  // empty once the size has passed max_
};

// A failure inside a member or an element names where it sits, outermost first.
Written in_key(std::string_view key, Written inner) {
  if (inner) return inner;
  return refused("key " + text::debug_quote(key) + ": " + inner.error());
}

Written in_element(std::size_t index, Written inner) {
  if (inner) return inner;
  return refused("element " + std::to_string(index) + ": " + inner.error());
}

template <class Out>
Written basic_string(std::string_view s, Out& out) {
  static constexpr char hex[] = "0123456789ABCDEF";
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const std::size_t n = json::utf8_sequence_length(s, i);
      if (n == 0) return refused("text " + text::debug_quote(s) + " is not UTF-8");
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
          out.append(std::string_view(esc, 6));
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return {};
}

bool is_bare_key(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), is_bare_key_char);
}

template <class Out>
Written write_key(std::string_view key, Out& out) {
  if (!is_bare_key(key)) return basic_string(key, out);
  out.append(key);
  return {};
}

void write_float(double d, Sink& out) {
  if (std::isnan(d)) {
    out += "nan";
  } else if (std::isinf(d)) {
    out += d < 0 ? "-inf" : "inf";
  } else {
    // Shortest round-trip digits with ".0" or an exponent ("1e300", "-0.0") are
    // TOML floats as they stand.
    out += json::format_float(d);
  }
}

template <class Int>
void write_integer(Int i, Sink& out) {
  char tmp[24];
  const auto r = std::to_chars(tmp, tmp + sizeof tmp, i);
  out.append(std::string_view(tmp, static_cast<std::size_t>(r.ptr - tmp)));
}

// Written on one line: scalars, and arrays and tables as inline `[...]` and `{...}`.
Written write_inline(const json::Value& value, Sink& out) {
  switch (value.type()) {
    case T::boolean:
      out += value.get<bool>() ? "true" : "false";
      return {};
    case T::number_integer:
      write_integer(value.get<std::int64_t>(), out);
      return {};
    case T::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return out_of_range(std::to_string(number));
      }
      write_integer(number, out);
      return {};
    }
    case T::number_float:
      write_float(value.get<double>(), out);
      return {};
    case T::string:
      return basic_string(value.get_ref<const std::string&>(), out);
    case T::array: {
      out.push_back('[');
      std::size_t index = 0;
      for (const auto& element : value) {
        if (index > 0) out += ", ";
        if (auto ok = in_element(index, write_inline(element, out)); !ok) return ok;
        ++index;
      }
      out.push_back(']');
      return {};
    }
    case T::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ", ";
        first = false;
        if (auto ok = in_key(key, write_key(key, out)); !ok) return ok;
        out += " = ";
        if (auto ok = in_key(key, write_inline(member, out)); !ok) return ok;
      }
      out.push_back('}');
      return {};
    }
    case T::null:
      return refused("null has no TOML form");
    case T::binary:
      if (const auto integer = json::big_integer_text(value)) return out_of_range(*integer);
      [[fallthrough]];
    default:
      return refused("value has no TOML form");
  }
}

// A non-empty array of objects only: written as an array of tables. Any other
// array is inline, its objects inline tables.
bool is_array_of_tables(const json::Value& value) {
  if (!value.is_array() || value.empty()) return false;
  for (const auto& element : value) {
    if (!element.is_object()) return false;
  }
  return true;
}

class DocumentWriter {
 public:
  explicit DocumentWriter(Sink& out) : out_(out) {}

  // The members of the table at the current header path: its key/value lines
  // first (a header ends them), then each sub-table and array of tables under
  // its own header, in key order.
  Written table(const json::Value& object) {
    for (const auto& [key, member] : object.items()) {
      if (member.is_object() || is_array_of_tables(member)) continue;
      if (auto ok = in_key(key, write_key(key, out_)); !ok) return ok;
      out_ += " = ";
      if (auto ok = in_key(key, write_inline(member, out_)); !ok) return ok;
      out_.push_back('\n');
    }
    for (const auto& [key, member] : object.items()) {
      if (!member.is_object() && !is_array_of_tables(member)) continue;
      const std::size_t parent = path_.size();
      if (auto ok = in_key(key, push(key)); !ok) return ok;
      Written ok;
      if (member.is_object()) {
        header("[", "]");
        ok = in_key(key, table(member));
      } else {
        std::size_t index = 0;
        for (const auto& element : member) {
          header("[[", "]]");
          ok = in_key(key, in_element(index++, table(element)));
          if (!ok) break;
        }
      }
      path_.resize(parent);
      if (!ok) return ok;
    }
    return {};
  }

 private:
  Written push(std::string_view key) {
    if (!path_.empty()) path_.push_back('.');
    return write_key(key, path_);
  }

  // A document of tables alone starts with its first header, not a blank line.
  void header(std::string_view open, std::string_view close) {
    if (out_.size() > 0) out_.push_back('\n');
    out_ += open;
    out_ += path_;
    out_ += close;
    out_.push_back('\n');
  }

  Sink& out_;
  std::string path_;  // the current header's keys, each written as a key, joined by "."
};

}  // namespace

std::expected<Document, std::string> write_document(const json::Value& object, std::size_t max_size) {
  if (!object.is_object()) return std::unexpected(std::string("a TOML document is a table; the value is not an object"));
  Sink out(max_size);
  if (auto ok = DocumentWriter(out).table(object); !ok) return std::unexpected(std::move(ok.error()));
  return out.take();
}

}  // namespace brx::toml_text
