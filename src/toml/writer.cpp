#include "toml/writer.hpp"

#include "json/format.hpp"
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

// A failure inside a member or an element names where it sits, outermost first.
Written in_key(std::string_view key, Written inner) {
  if (inner) return inner;
  return refused("key " + text::debug_quote(key) + ": " + inner.error());
}

Written in_element(std::size_t index, Written inner) {
  if (inner) return inner;
  return refused("element " + std::to_string(index) + ": " + inner.error());
}

Written basic_string(std::string_view s, std::string& out) {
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
          out.append(esc, 6);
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

Written write_key(std::string_view key, std::string& out) {
  if (!is_bare_key(key)) return basic_string(key, out);
  out.append(key);
  return {};
}

void write_float(double d, std::string& out) {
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
void write_integer(Int i, std::string& out) {
  char tmp[24];
  const auto r = std::to_chars(tmp, tmp + sizeof tmp, i);
  out.append(tmp, r.ptr);
}

// Written on one line: scalars, and arrays and tables as inline `[...]` and `{...}`.
Written write_inline(const json::Value& value, std::string& out) {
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
        return refused("integer " + std::to_string(number) + " is out of TOML's 64-bit signed range");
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
  // The members of the table at the current header path: its key/value lines
  // first (a header ends them), then each sub-table and array of tables under
  // its own header, in key order.
  Written table(const json::Value& object, std::string& out) {
    std::string tables;
    for (const auto& [key, member] : object.items()) {
      if (member.is_object()) {
        if (auto ok = in_key(key, push(key)); !ok) return ok;
        header("[", "]", tables);
        auto ok = in_key(key, table(member, tables));
        path_.pop_back();
        if (!ok) return ok;
      } else if (is_array_of_tables(member)) {
        if (auto ok = in_key(key, push(key)); !ok) return ok;
        std::size_t index = 0;
        for (const auto& element : member) {
          header("[[", "]]", tables);
          if (auto ok = in_key(key, in_element(index, table(element, tables))); !ok) {
            path_.pop_back();
            return ok;
          }
          ++index;
        }
        path_.pop_back();
      } else {
        if (auto ok = in_key(key, write_key(key, out)); !ok) return ok;
        out += " = ";
        if (auto ok = in_key(key, write_inline(member, out)); !ok) return ok;
        out.push_back('\n');
      }
    }
    out += tables;
    return {};
  }

 private:
  Written push(std::string_view key) {
    std::string part;
    if (auto ok = write_key(key, part); !ok) return ok;
    path_.push_back(std::move(part));
    return {};
  }

  void header(std::string_view open, std::string_view close, std::string& out) const {
    out.push_back('\n');
    out += open;
    for (std::size_t i = 0; i < path_.size(); ++i) {
      if (i > 0) out.push_back('.');
      out += path_[i];
    }
    out += close;
    out.push_back('\n');
  }

  std::vector<std::string> path_;  // the current header's keys, each written as a key
};

}  // namespace

std::expected<std::string, std::string> write_document(const json::Value& object) {
  if (!object.is_object()) return std::unexpected(std::string("a TOML document is a table; the value is not an object"));
  std::string out;
  DocumentWriter writer;
  if (auto ok = writer.table(object, out); !ok) return std::unexpected(std::move(ok.error()));
  // A document of tables alone would start with the blank line before its first header.
  if (out.starts_with('\n')) out.erase(0, 1);
  return out;
}

}  // namespace brx::toml_text
