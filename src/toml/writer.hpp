#pragma once
// TOML text written from a generic JSON value. The layout is ours and chosen so
// that any TOML reader gives back exactly the keys, values and kinds written:
// every string and every key that is not plainly bare is a basic string with
// escapes (never a multi-line or literal string, whose rules on leading line
// feeds and quote runs would change or break the text), tables and arrays of
// tables follow the value's key order.
#include "json/value.hpp"

#include <expected>
#include <string>

namespace brx::toml_text {

// A JSON object as the text of a TOML document with the same keys and values.
// Fails with a text naming the value when one has no TOML form: null anywhere
// (TOML has none), an integer beyond the signed 64-bit range, a text that is not
// UTF-8, a root that is not an object.
std::expected<std::string, std::string> write_document(const json::Value& object);

}  // namespace brx::toml_text
