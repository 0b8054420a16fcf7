#pragma once
// TOML text written from a generic JSON value. The layout is ours and chosen so
// that any TOML reader gives back exactly the keys, values and kinds written:
// every string and every key that is not plainly bare is a basic string with
// escapes (never a multi-line or literal string, whose rules on leading line
// feeds and quote runs would change or break the text), tables and arrays of
// tables follow the value's key order.
#include "json/value.hpp"

#include <cstddef>
#include <expected>
#include <limits>
#include <string>

namespace brx::toml_text {

struct Document {
  std::string text;  // the whole text; empty when it is longer than was asked for
  std::size_t size;  // its length in bytes
};

// A JSON object as the text of a TOML document with the same keys and values.
// Fails with a text naming the value when one has no TOML form: null anywhere
// (TOML has none), an integer beyond the signed 64-bit range (also one that the
// JSON reader kept as a big integer), a text that is not UTF-8, a root that is not
// an object. A text longer than `max_size` is measured to its end, but not kept:
// what cannot be used is never held whole, while every value is still checked.
std::expected<Document, std::string> write_document(const json::Value& object,
                                                    std::size_t max_size = std::numeric_limits<std::size_t>::max());

}  // namespace brx::toml_text
