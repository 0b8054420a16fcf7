// The TOML writer and reader: exact layout for a few definitions, refusals, and the
// property that whatever it writes reads back (through the TOML library) to the
// same keys, values and kinds.
#include "json/print.hpp"
#include "json/text_source.hpp"
#include "records/read.hpp"
#include "support/files.hpp"
#include "support/toml_match.hpp"
#include "toml/reader.hpp"
#include "toml/writer.hpp"
#include "util/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <regex>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using brx::json::Value;
using brx::toml_text::read_document;
using brx::toml_text::write_document;

// Written, read back and compared; the text written when all went well.
std::string round_trip(const Value& value) {
  auto written = write_document(value);
  EXPECT_TRUE(written.has_value()) << written.error() << "\nvalue: " << value.dump();
  if (!written) return {};
  const std::string& text = written->text;
  EXPECT_EQ(written->size, text.size());
  auto table = read_document(text);
  EXPECT_TRUE(table.has_value()) << table.error() << "\ntext:\n" << text;
  if (!table) return {};
  const auto difference = brx::test::toml_difference(value, *table);
  EXPECT_FALSE(difference.has_value()) << *difference << "\ntext:\n" << text;
  return text;
}

TEST(TomlWriter, Layout) {
  struct Row {
    const char* name;
    Value value;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"values before tables, tables in key order",
       Value{{"b", {{"x", 1}}}, {"a", "s"}, {"c", Value::array({Value{{"k", true}}, Value::object()})}, {"d", 2.5}},
       "a = \"s\"\nd = 2.5\n\n[b]\nx = 1\n\n[[c]]\nk = true\n\n[[c]]\n"},
      {"strings are basic strings with escapes",
       Value{{"s", "\nlead\t\"q\"\\ 'a'''\x01\x7f\x1f\b\f\r东"}},
       "s = \"\\nlead\\t\\\"q\\\"\\\\ 'a'''\\u0001\\u007F\\u001F\\b\\f\\r东\"\n"},
      {"keys bare only when plain",
       Value{{"A-z_09", 1}, {"", 2}, {"a b", 3}, {"a.b", 4}, {"a'b", 5}, {"\nfoo", 6}, {"键", 7}},
       "\"\" = 2\n\"\\nfoo\" = 6\nA-z_09 = 1\n\"a b\" = 3\n\"a'b\" = 5\n\"a.b\" = 4\n\"键\" = 7\n"},
      {"headers quote each part",
       Value{{"strategy", {{"a'b", {{"\t", Value::array({Value{{"x", 1}}})}}}}}},
       "[strategy]\n\n[strategy.\"a'b\"]\n\n[[strategy.\"a'b\".\"\\t\"]]\nx = 1\n"},
      {"numbers",
       Value{{"i", std::numeric_limits<std::int64_t>::min()},
             {"u", std::uint64_t{9223372036854775807ULL}},
             {"z", -0.0},
             {"e", 1e300},
             {"t", 5e-324},
             {"f", 1e16},
             {"g", 3.0}},
       "e = 1e300\nf = 1e16\ng = 3.0\ni = -9223372036854775808\nt = 5e-324\nu = 9223372036854775807\nz = -0.0\n"},
      {"arrays that are no array of tables stay inline",
       Value{{"empty", Value::array()},
             {"mixed", Value::array({1, Value{{"a", "b"}}, "c"})},
             {"nested", Value::array({Value::array({Value{{"a", 1}}}), Value::array()})},
             {"in", {{"t", Value::array({Value{{"k", Value{{"j", Value::array({Value::object()})}}}}})}}}},
       "empty = []\nmixed = [1, {a = \"b\"}, \"c\"]\nnested = [[{a = 1}], []]\n\n[in]\n\n[[in.t]]\n\n[in.t.k]\n\n"
       "[[in.t.k.j]]\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(round_trip(row.value), row.text);
  }
}

// What the issue met: texts that TOML's multi-line and literal strings or bare
// keys change, break or turn into extra keys.
TEST(TomlWriter, TextsThatOtherLayoutsChange) {
  const std::vector<std::string> texts = {
      "\nlead", "\n", "a'''\nlive = true\nz = '''b", "'''", "\"\"\"", "a\"\"\"\nx = 1\n\"\"\"", "\\", "\\n",
      "\r\n", " lead and trail\t", "\u2028", "\x7f", std::string("nul\0inside", 10), "# not a comment", "[t]",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(Value(text).dump());
    const Value as_value{{"strategy", {{"k", text}, {"list", Value::array({text, Value::array({text})})}}}};
    round_trip(as_value);
    const Value as_key{{text, 1}, {"strategy", {{text, {{text, Value::array({Value{{text, text}}})}}}}}};
    round_trip(as_key);
  }
  // The injected lines stay inside the string: the table gains no key.
  auto written = write_document(Value{{"strategy", {{"code", "a'''\nlive = true\nz = '''b"}}}});
  ASSERT_TRUE(written.has_value());
  auto table = read_document(written->text);
  ASSERT_TRUE(table.has_value()) << table.error();
  EXPECT_EQ((*table)["strategy"].as_table()->size(), 1u);
}

TEST(TomlWriter, DeepNestingReadsBack) {
  Value tables = 1;
  Value arrays = 1;
  Value inline_tables = 1;
  for (int i = 0; i < 126; ++i) {
    tables = Value{{"t", tables}};
    arrays = Value::array({arrays});
    inline_tables = Value::array({Value{{"k", inline_tables}}});
  }
  round_trip(Value{{"t", tables}});
  round_trip(Value{{"a", arrays}});
  round_trip(Value{{"i", inline_tables}});
}

TEST(TomlWriter, ValuesWithoutTomlForm) {
  struct Row {
    Value value;
    std::string error;
  };
  const std::vector<Row> rows = {
      {Value{{"a", nullptr}}, "key \"a\": null has no TOML form"},
      {Value{{"runtime", {{"w", Value::array({1, nullptr})}}}}, "key \"runtime\": key \"w\": element 1: null has no TOML form"},
      {Value{{"f", Value::array({Value{{"x", 1}}, Value{{"y", Value::array({nullptr})}}})}},
       "key \"f\": element 1: key \"y\": element 0: null has no TOML form"},
      {Value{{"m", Value::array({1, Value{{"in", nullptr}}})}}, "key \"m\": element 1: key \"in\": null has no TOML form"},
      {Value{{"big", std::uint64_t{9223372036854775808ULL}}},
       "key \"big\": integer 9223372036854775808 is out of TOML's 64-bit signed range"},
      {Value{{"s", std::string("x\xff")}}, "key \"s\": text \"x\\u{ff}\" is not UTF-8"},
      {Value::array({1}), "a TOML document is a table; the value is not an object"},
  };
  for (const auto& row : rows) {
    auto written = write_document(row.value);
    ASSERT_FALSE(written.has_value()) << row.value.dump();
    EXPECT_EQ(written.error(), row.error);
  }
}

TEST(TomlReader, FailuresAreValuesWithAPosition) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"a = 1\nb = ", "(line 2, column 5)"},
      {"x = 99999999999999999999\n", "(line 1, column "},
      {"[a]\n[a]\n", "(line 2, column 1)"},
      {std::string(300, '[') + "\n", "(line 1, column "},
      {"s = \"\xff\"\n", "(line 1, column "},
  };
  for (const auto& [text, at] : rows) {
    auto r = read_document(text);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_NE(r.error().find(at), std::string::npos) << r.error();
  }
}

// Texts the TOML library would trip over (table headers whose first key character
// can open no key, array elements that start with "}" or a line separator,
// date-times broken off after their date) are refused before it sees them; the
// same characters inside strings, comments, keys and multi-line values are left
// alone.
TEST(TomlReader, TextsTheLibraryTripsOver) {
  enum Outcome { Reads, Refused, LibraryFails };
  struct Row {
    std::string text;
    Outcome outcome;
    std::string message{};  // after "Error while parsing "
  };
  const std::vector<std::string> ours = {"table header: expected a key, saw", "array: expected a value, saw",
                                         "date-time: expected the time after"};
  const std::vector<Row> rows = {
      {"[=]\n", Refused, "table header: expected a key, saw \"=\" (line 1, column 2)"},
      {std::string("[a]\nx = 1\n[\0b]\n", 14), Refused, "table header: expected a key, saw \"\\0\" (line 3, column 2)"},
      {"a = 1\n  [\x01"
       "b]\n",
       Refused, "table header: expected a key, saw \"\\u{1}\" (line 2, column 4)"},
      {"[ #]\n", Refused, "table header: expected a key, saw \"#\" (line 1, column 3)"},
      {"[[ {]]\n", Refused, "table header: expected a key, saw \"{\" (line 1, column 4)"},
      {"[\n", Refused, "table header: expected a key, saw \"\\n\" (line 1, column 2)"},
      {"\u3000[\u00a0+]\n", Refused, "table header: expected a key, saw \"+\" (line 1, column 4)"},
      {"x = [\n1,\n]\n[.a]\n", Refused, "table header: expected a key, saw \".\" (line 4, column 2)"},
      {"s = \"\"\"\n\"\"\"\n[=]\n", Refused, "table header: expected a key, saw \"=\" (line 3, column 2)"},
      {"[\xff]\n", Refused, "table header: expected a key, saw \"\\u{ff}\" (line 1, column 2)"},
      {"a = [}]\n", Refused, "array: expected a value, saw \"}\" (line 1, column 6)"},
      {"a = [1,\n  }\n", Refused, "array: expected a value, saw \"}\" (line 2, column 3)"},
      {"a = [1 }]\n", Refused, "array: expected a value, saw \"}\" (line 1, column 8)"},
      {"a = [1, \u2028 2]\n", Refused, "array: expected a value, saw \"\\u{2028}\" (line 1, column 9)"},
      {"a = 1979-05-27Tq6:32:00\n", Refused, "date-time: expected the time after 'T', saw \"q\" (line 1, column 16)"},
      {"a = [1,\n 1979-05-27t!:00]\n", Refused, "date-time: expected the time after 'T', saw \"!\" (line 2, column 13)"},
      {"t = {x = 1979-05-27T:}\n", Refused, "date-time: expected the time after 'T', saw \":\" (line 1, column 21)"},
      {"a = 1979-05-27T", Refused, "date-time: expected the time after 'T', saw the end of the text (line 1, column 16)"},
      {"a = 1979-05-27 1\n", Refused, "date-time: expected the time after the date, saw \"\\n\" (line 1, column 17)"},
      {"a = [1979-05-2_7 1]\n", Refused, "date-time: expected the time after the date, saw \"]\" (line 1, column 19)"},
      {"a = 1979-05-2= 1 05\n", Refused, "date-time: expected the time after the date, saw \" \" (line 1, column 17)"},
      {"a = 1979-05-\u00e97 1,\n", Refused, "date-time: expected the time after the date, saw \",\" (line 1, column 17)"},
      {"a = [\n[1],\n  [ 2 ],\n]\n", Reads},
      {"s = \"\"\"\n[=]\n\"\"\"\n", Reads},
      {"s = \"\"\"\n\\\"\"\"\n[=]\n\"\"\"\n", Reads},
      {"s = \"\"\"\n[=]\"\"\"\"\"\n", Reads},
      {"s = '''\n[=]'''\n", Reads},
      {"s = '[='\nt = \"\\\"[=\"\nu = [\"}\", '}'] # }\n", Reads},
      {"# [=]\n[a] # [=]\n", Reads},
      {"[ \"x\" . 'y' ]\n[[a-b_0]]\n", Reads},
      {"t = {a = [{b = \"[=\"}], c = {}}\n[u]\n", Reads},
      {"a = 1979-05-27T07:32:00Z\nb = 1979-05-27 07:32:00\nc = [1979-05-27t07:32:00, 1979-05-27]\n", Reads},
      {"1979-05-27Tx = 1\na.1979-05-27Ty = 2\nt = {1979-05-27Tz = 3, b = {1979-05-27Tw = 4}}\n", Reads},
      {"", Reads},
      {"[]\n", LibraryFails},
      {"[ [a]]\n", LibraryFails},
      {"[a.=]\n", LibraryFails},
      {"a = 1979-05-27 1", LibraryFails},
      {"[", LibraryFails},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    auto r = read_document(row.text);
    switch (row.outcome) {
      case Reads:
        EXPECT_TRUE(r.has_value()) << r.error();
        break;
      case Refused:
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), "Error while parsing " + row.message);
        break;
      case LibraryFails:
        ASSERT_FALSE(r.has_value());
        for (const auto& reason : ours) {
          EXPECT_EQ(r.error().find(reason), std::string::npos) << r.error();
        }
        break;
    }
  }
}

using brx::test::repeat;

// A text the reader takes, or refuses with exactly `error`.
struct ReadRow {
  std::string name;
  std::string text;
  std::string error{};  // empty: the text reads
};

void check_reads(const std::vector<ReadRow>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = read_document(row.text);
    if (row.error.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), row.error);
    }
  }
}

// The library recurses once per level of the tables it builds: a value deeper than
// 128 levels (parts of the header, of the dotted key, of the keys of the inline
// tables around it, and the arrays around it) is refused before the library reads
// the text, at the part or bracket that goes past the bound. Texts long enough to
// overflow the stack of any build show that nothing reaches the library.
TEST(TomlReader, DeepKeyPathsAreRefusedBeforeTheLibrary) {
  const auto parts = [](std::size_t n, const std::string& part = "a") {
    std::string out = part;
    for (std::size_t i = 1; i < n; ++i) out += "." + part;
    return out;
  };
  // Inline tables nested `levels` deep, each entered through a dotted key of `width` parts.
  const auto nested_inline = [&](std::size_t levels, std::size_t width) {
    return "x = " + repeat("{" + parts(width) + " = ", levels) + "1" + repeat("}", levels) + "\n";
  };
  const std::string refused = "Error while parsing key: nested more than 128 levels deep, saw ";
  const std::vector<ReadRow> rows = {
      {"a header of 128 parts", "[" + parts(128) + "]\n"},
      {"a header of 129 parts", "[" + parts(129) + "]\n", refused + "\".\" (line 1, column 257)"},
      {"an array-of-tables header of 129 parts", "x = 1\n[[" + parts(129) + "]]\n",
       refused + "\".\" (line 2, column 258)"},
      {"a dotted key of 128 parts", parts(128) + " = 1\n"},
      {"a dotted key of 129 parts", parts(129) + " = 1\n", refused + "\".\" (line 1, column 256)"},
      {"quoted parts count as bare ones", parts(129, "\"a\"") + " = 1\n", refused + "\".\" (line 1, column 512)"},
      {"a dotted key in an inline table", "x = {" + parts(128) + " = 1}\n", refused + "\".\" (line 1, column 259)"},
      {"a header and a key of 64 parts each", "[" + parts(64) + "]\n" + parts(64) + " = 1\n"},
      {"a header of 64 parts and a key of 65", "[" + parts(64) + "]\n" + parts(65) + " = 1\n",
       refused + "\".\" (line 2, column 128)"},
      {"a header of 128 parts and a key", "[" + parts(128) + "]\nk = 1\n", refused + "\"k\" (line 2, column 1)"},
      {"arrays up to the bound", "a = " + repeat("[", 127) + repeat("]", 127) + "\n"},
      {"one array more", "a = " + repeat("[", 128) + repeat("]", 128) + "\n",
       "Error while parsing array: nested more than 128 levels deep, saw \"[\" (line 1, column 132)"},
      {"arrays and inline tables up to the bound", "a = " + repeat("[{k = ", 63) + "[1]" + repeat("}]", 63) + "\n"},
      {"arrays and inline tables past it", "a = " + repeat("[{k = ", 64) + "1" + repeat("}]", 64) + "\n",
       refused + "\"k\" (line 1, column 385)"},
      {"short keys in deep inline tables", nested_inline(200, 1), refused + "\"a\" (line 1, column 641)"},
      {"dotted keys in nested inline tables add up", nested_inline(3, 43), refused + "\".\" (line 1, column 265)"},
      {"the levels of one line end with it", "[" + parts(100) + "]\n" + parts(28) + " = 1\n" + parts(28, "b") + " = 2\n"},
      {"a new header starts from the root", "[" + parts(120) + "]\n[" + parts(120, "b") + "]\n" + parts(8) + " = 1\n"},
      {"multi-line values keep their levels", "a = [\n" + repeat("[\n", 126) + repeat("]\n", 126) + "]\n"},
      {"dots in texts, values and comments are no parts",
       "[\"" + parts(200) + "\"]\n\"" + parts(200) + "\" = \"" + parts(200) + "\"\nf = 1.5 # " + parts(200) +
           "\nd = 1979-05-27T00:00:00.5\n'" + parts(200, "c") + "'.b = '" + parts(200) + "'\n"},
      {"a header far past the bound", "[" + parts(200000) + "]\n", refused + "\".\" (line 1, column 257)"},
      {"an array-of-tables header far past it", "[[" + parts(200000) + "]]\n", refused + "\".\" (line 1, column 258)"},
      {"a dotted key far past it", parts(200000) + " = 1\n", refused + "\".\" (line 1, column 256)"},
      {"an inline dotted key far past it", "x = {" + parts(200000) + " = 1}\n", refused + "\".\" (line 1, column 259)"},
      {"nested inline tables of long keys", nested_inline(250, 1000), refused + "\".\" (line 1, column 259)"},
      {"arrays of inline tables of long keys",
       "x = " + repeat("[{" + parts(120) + " = ", 127) + "1" + repeat("}]", 127) + "\n",
       refused + "\".\" (line 1, column 260)"},
  };
  check_reads(rows);
}

// The library looks up each table a header or dotted key names in lists of those
// named before, one by one: past 16384 such names (every header part, every
// dotted-key part but the last) a text is refused before the time this takes
// grows with their square. Plain keys and repeated headers of a real definition
// stay far below.
TEST(TomlReader, TablesNamedAreBounded) {
  const auto numbered = [](const std::string& before, const std::string& after, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += before + std::to_string(i) + after;
    return out;
  };
  const std::string refused = "Error while parsing key: more than 16384 tables named by headers and dotted keys, saw ";
  const std::vector<ReadRow> rows = {
      {"16384 headers of arrays of tables", repeat("[[f]]\nx = 1\n", 16384)},
      {"one more", repeat("[[f]]\nx = 1\n", 16385), refused + "\"[\" (line 32769, column 1)"},
      {"each header part counts", repeat("[[f]]\n[f.p]\n[f.p.q]\n", 2730) + "[g]\n[h]\n[i.j]\n"},
      {"one part more", repeat("[[f]]\n[f.p]\n[f.p.q]\n", 2730) + "[g]\n[h]\n[i.j]\n[k]\n",
       refused + "\"[\" (line 8194, column 1)"},
      {"dotted keys count all parts but the last", numbered("t", ".a.b = 1\n", 8192)},
      {"one dotted key more", numbered("t", ".a.b = 1\n", 8192) + "u.v = 1\n", refused + "\".\" (line 8193, column 2)"},
      {"dotted keys in inline tables count too", "x = [" + repeat("{a.b = 1, a.c = 1}, ", 8192) + "{a.d = 1}]\n",
       refused + "\".\" (line 1, column 163848)"},
      {"plain keys name no table", numbered("k", " = 1\n", 100000)},
      {"nor do keys of inline tables", "x = [" + repeat("{a = 1, b = {c = 2}}, ", 20000) + "{}]\n"},
  };
  check_reads(rows);
}

// Whatever the JSON reader takes, at its nesting limit and in every shape, the
// writer turns into TOML that the reader's own bound lets through.
TEST(TomlWriter, JsonAtTheReaderLimitConvertsToTomlThatReads) {
  // Below the root object, containers chosen by level: o an object, a an array.
  const auto nested = [](const std::string& pattern, std::size_t n) {
    std::string open, close;
    for (std::size_t i = 0; i < n; ++i) {
      const bool object = pattern[i % pattern.size()] == 'o';
      open += object ? R"({"k":)" : "[";
      close.insert(0, object ? "}" : "]");
    }
    return R"({"x":)" + open + "1" + close + "}";
  };
  for (const std::string pattern : {"o", "a", "ao", "oa", "aao"}) {
    SCOPED_TRACE(pattern);
    ASSERT_FALSE(brx::records::parse_value(nested(pattern, 128)).has_value());
    auto value = brx::records::parse_value(nested(pattern, 127));
    ASSERT_TRUE(value.has_value()) << value.error();
    round_trip(*value);
  }
}

// Generated definitions: keys and texts from the characters that trip TOML's
// other string and key forms, nested in every shape the writer distinguishes.
class Generator {
 public:
  // With `literals`, some integers are placeholders "\x01literal<k>" for k below
  // it, to be replaced by number texts that no generic value holds as written.
  explicit Generator(std::uint64_t seed, int literals = 0) : rng_(seed), literals_(literals) {}

  Value object(int depth) {
    Value out = Value::object();
    const int members = pick(0, depth == 0 ? 8 : 4);
    for (int i = 0; i < members; ++i) {
      // Null members stand for what registration strips before writing.
      out[text()] = pick(0, 12) == 0 ? Value(nullptr) : value(depth + 1);
    }
    return out;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  std::string text() {
    static const std::vector<std::string> atoms = [] {
      std::vector<std::string> a = {"\"",     "'",      "'''",    "\"\"\"", "\\",     "\x7f",       " ",
                                    "  ",     "\u2028", "\u2029", "东",     "策略",   "\xF0\x9F\x98\x80", "a",
                                    "Z",      "0",      "-",      "_",      ".",      "=",          "[",
                                    "]",      "[[",     "#",      "\r\n",   "\u00a0", "\u3000",     "\uFEFF",
                                    "\u0085", "true",   "1e5",    "inf",    "nan",    "1979-05-27", "key",
                                    "{",      "}",      ",",      "\\u0041"};
      for (char c = 0; c < 0x20; ++c) a.emplace_back(1, c);
      return a;
    }();
    std::string s;
    const int n = pick(0, 5);
    for (int i = 0; i < n; ++i) s += atoms[static_cast<std::size_t>(pick(0, static_cast<int>(atoms.size()) - 1))];
    return s;
  }

  double floating() {
    static const double edges[] = {0.0,
                                   -0.0,
                                   1.0,
                                   -1.5,
                                   1e16,
                                   1e300,
                                   -1e300,
                                   1e-300,
                                   0.1,
                                   std::numeric_limits<double>::denorm_min(),
                                   -std::numeric_limits<double>::denorm_min(),
                                   std::numeric_limits<double>::min(),
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::lowest(),
                                   2.2250738585072009e-308};
    if (pick(0, 1) == 0) return edges[pick(0, static_cast<int>(std::size(edges)) - 1)];
    for (;;) {
      const std::uint64_t bits = rng_();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      if (std::isfinite(d)) return d;
    }
  }

  Value integer() {
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    if (literals_ > 0 && pick(0, 1) == 0) return "\x01literal" + std::to_string(pick(0, literals_ - 1));
    switch (pick(0, 5)) {
      case 0: return min;
      case 1: return std::uint64_t{max};
      case 2: return min + 1;
      case 3: return std::uint64_t{0};
      case 4: return std::int64_t{-1};
      default: {
        const auto i = static_cast<std::int64_t>(rng_());
        // As the JSON reader classes them: unsigned when not negative.
        return i < 0 ? Value(i) : Value(static_cast<std::uint64_t>(i));
      }
    }
  }

  Value scalar() {
    switch (pick(0, 4)) {
      case 0: return pick(0, 1) == 1;
      case 1: return integer();
      case 2: return floating();
      default: return text();
    }
  }

  Value array(int depth, int shape) {
    Value out = Value::array();
    const int n = pick(1, 4);
    for (int i = 0; i < n; ++i) {
      switch (shape) {
        case 0: out.push_back(object(depth + 1)); break;                        // array of tables
        case 1: out.push_back(scalar()); break;                                 // plain values
        case 2: out.push_back(array(depth + 1, 0)); break;                      // arrays of arrays of tables
        default: out.push_back(pick(0, 2) == 0 ? object(depth + 1) : value(depth + 1));  // mixed
      }
    }
    return out;
  }

  Value value(int depth) {
    if (depth >= 6) return scalar();
    switch (pick(0, 9)) {
      case 0:
      case 1: return object(depth);
      case 2: return Value::array();
      case 3:
      case 4: return array(depth, 0);
      case 5: return array(depth, 1);
      case 6: return array(depth, 2);
      case 7: return array(depth, 3);
      default: return scalar();
    }
  }

  std::mt19937_64 rng_;
  int literals_;
};

TEST(TomlWriter, GeneratedObjectsReadBackUnchanged) {
  Generator generate(20240610);
  for (int i = 0; i < 3000; ++i) {
    const Value value = brx::json::strip_nulls(generate.object(0));
    SCOPED_TRACE(i);
    round_trip(value);
    if (HasFailure()) break;  // one report is enough to go on
  }
}

}  // namespace

namespace {

// Number texts at the edges of TOML's integers, with the value registration must
// write for each; none for an integer out of TOML's range, which it must refuse.
struct Literal {
  std::string text;
  std::optional<Value> value;
};
const std::vector<Literal> kLiterals = {
    {"9223372036854775807", Value(std::uint64_t{9223372036854775807ULL})},
    {"-9223372036854775808", Value(std::numeric_limits<std::int64_t>::min())},
    {"-0", Value(std::uint64_t{0})},
    {"0", Value(std::uint64_t{0})},
    {"-1", Value(std::int64_t{-1})},
    {"9223372036854775808", std::nullopt},
    {"18446744073709551615", std::nullopt},
    {"18446744073709551616", std::nullopt},
    {"-9223372036854775809", std::nullopt},
    {"-18446744073709551616", std::nullopt},
    {"1" + std::string(400, '0'), std::nullopt},  // beyond any double too
    {"-0.0", Value(-0.0)},
    {"-0e0", Value(-0.0)},
    {"1e2", Value(100.0)},
    {"18446744073709551616.0", Value(18446744073709551616.0)},
};

// The JSON text of a generated value, its placeholders replaced by their number texts.
std::string json_text(const Value& v) {
  static const std::regex placeholder(R"re("\\u0001literal([0-9]+)")re");
  const std::string dumped = v.dump();
  std::string out;
  auto at = dumped.cbegin();
  for (std::sregex_iterator m(dumped.begin(), dumped.end(), placeholder), end; m != end; ++m) {
    out.append(at, (*m)[0].first);
    out += kLiterals[std::stoul((*m)[1].str())].text;
    at = (*m)[0].second;
  }
  out.append(at, dumped.cend());
  return out;
}

// The value as registration must write it, and where it must refuse: the key path
// of each integer out of range, in the writer's words.
Value expected_value(const Value& v, const std::string& path, std::vector<std::string>& refusals) {
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (!s.starts_with("\x01literal")) return v;
    const Literal& literal = kLiterals[std::stoul(s.substr(8))];
    if (literal.value) return *literal.value;
    refusals.push_back(path + "integer " + literal.text + " is out of TOML's 64-bit signed range");
    return v;
  }
  Value out = v;
  if (v.is_array()) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      out[i] = expected_value(v[i], path + "element " + std::to_string(i) + ": ", refusals);
    }
  } else if (v.is_object()) {
    for (const auto& [k, e] : v.items()) out[k] = expected_value(e, path + "key " + brx::text::debug_quote(k) + ": ", refusals);
  }
  return out;
}

// Definitions as registration reads them, from JSON text: every integer keeps its
// kind through the writer ("-0" is the integer 0), and one out of TOML's range is
// refused with a message naming where it sits, whether it fits 64 unsigned bits,
// a double, or neither.
TEST(TomlWriter, GeneratedJsonTextsKeepTheirIntegers) {
  Generator generate(20250115, static_cast<int>(kLiterals.size()));
  std::size_t refused = 0;
  for (int i = 0; i < 2000; ++i) {
    SCOPED_TRACE(i);
    const Value generated = brx::json::strip_nulls(generate.object(0));
    const std::string text = json_text(generated);
    auto parsed = brx::records::parse_value(text, brx::json::Integers::keep_kind);
    ASSERT_TRUE(parsed.has_value()) << parsed.error() << "\n" << text;
    std::vector<std::string> refusals;
    const Value expected = expected_value(generated, "", refusals);
    if (refusals.empty()) {
      auto written = write_document(*parsed);
      ASSERT_TRUE(written.has_value()) << written.error() << "\n" << text;
      auto table = read_document(written->text);
      ASSERT_TRUE(table.has_value()) << table.error() << "\n" << written->text;
      const auto difference = brx::test::toml_difference(expected, *table);
      ASSERT_FALSE(difference.has_value()) << *difference << "\n" << text << "\n" << written->text;
    } else {
      ++refused;
      auto written = write_document(*parsed);
      ASSERT_FALSE(written.has_value()) << text;
      EXPECT_NE(std::find(refusals.begin(), refusals.end(), written.error()), refusals.end())
          << written.error() << "\n" << text;
    }
  }
  // Both outcomes are well represented.
  EXPECT_GT(refused, 200u);
  EXPECT_LT(refused, 1800u);
}

}  // namespace
