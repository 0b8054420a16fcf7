#pragma once
// Texts the TOML library reads without checking them first. It assumes what no
// valid document breaks, which is an assertion in checked builds and undefined
// behaviour in optimised builds of some compilers; such texts are refused before
// the library sees them. Known are a table header whose first key character can
// open no key ("[=]", "[#]", "[" and a control character), an array element that
// starts with "}" or a line separator, and date-times broken off after their date
// ("1979-05-27Tx:", "1979-05-27 1"). Every one of them is invalid TOML.
//
// The library also walks and frees the tables it builds by recursion, one call
// per level, and bounds only the nesting of inline values: a long dotted key or
// table header, or key paths stacked up in nested inline tables and arrays, end
// the process on a full stack. A text is therefore refused when a value would lie
// more than kMaxDepth levels deep, counting every part of the table header, of
// the dotted key and of the keys of the inline tables around it, and every array
// around it. A JSON document within the JSON reader's nesting limit is never
// deeper than that, so any JSON definition converts to TOML that reads.
//
// For each table that a header or a dotted key names, the library searches lists
// of the tables named so far, one by one: the time grows with the square of their
// number (a megabyte of headers takes seconds). A text that names more than
// kMaxTableNames tables (every part of every header, every part but the last of
// every dotted key) is refused, which keeps the searches to some milliseconds.
#include "json/text_source.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace brx::toml_text {

inline constexpr std::size_t kMaxDepth = json::TextSource::kMaxDepth;
inline constexpr std::string_view kKeyTooDeep = "key: nested more than 128 levels deep";
inline constexpr std::string_view kArrayTooDeep = "array: nested more than 128 levels deep";
static_assert(kMaxDepth == 128, "kKeyTooDeep and kArrayTooDeep name the bound");
inline constexpr std::size_t kMaxTableNames = 16384;
inline constexpr std::string_view kTooManyTables = "key: more than 16384 tables named by headers and dotted keys";
static_assert(kMaxTableNames == 16384, "kTooManyTables names the bound");

struct Trap {
  std::size_t at;           // the byte the library would trip over
  std::string_view reason;  // "table header: expected a key"
};

std::optional<Trap> find_trap(std::string_view text);

}  // namespace brx::toml_text
