// The TOML writer and reader: exact layout for a few definitions, refusals, and the
// property that whatever it writes reads back (through the TOML library) to the
// same keys, values and kinds.
#include "json/print.hpp"
#include "support/toml_match.hpp"
#include "toml/reader.hpp"
#include "toml/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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
  auto text = write_document(value);
  EXPECT_TRUE(text.has_value()) << text.error() << "\nvalue: " << value.dump();
  if (!text) return {};
  auto table = read_document(*text);
  EXPECT_TRUE(table.has_value()) << table.error() << "\ntext:\n" << *text;
  if (!table) return {};
  const auto difference = brx::test::toml_difference(value, *table);
  EXPECT_FALSE(difference.has_value()) << *difference << "\ntext:\n" << *text;
  return *text;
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
  auto text = write_document(Value{{"strategy", {{"code", "a'''\nlive = true\nz = '''b"}}}});
  ASSERT_TRUE(text.has_value());
  auto table = read_document(*text);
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
    auto text = write_document(row.value);
    ASSERT_FALSE(text.has_value()) << row.value.dump();
    EXPECT_EQ(text.error(), row.error);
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

// Generated definitions: keys and texts from the characters that trip TOML's
// other string and key forms, nested in every shape the writer distinguishes.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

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
