/*
 * Checks how the JSON writer spells values: float formatting, string escaping, compact and pretty
 * layout, null stripping, and a whole document written to a file with its newline.
 */
#include "json/format.hpp"
#include "json/print.hpp"
#include "json/writer.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using brx::json::Value;

// The writer sits in its own block so it is destroyed before out is returned.
std::string render(const Value& v, bool pretty) {
  std::string out;
  {
    brx::json::JsonWriter w(out, pretty);
    w.value(v);
  }
  return out;
}

TEST(Writer, Floats) {
  // Whole floats keep a .0; 1e15 stays in fixed notation but 1e16 turns to an exponent, and 0.0001
  // stays fixed while 1.5e-7 does not.
  const std::pair<double, const char*> cases[] = {
      {3.0, "3.0"},           {100000.0, "100000.0"}, {1.5, "1.5"},         {-0.0, "-0.0"},
      {0.1, "0.1"},           {1e15, "1000000000000000.0"}, {1e16, "1e16"}, {1.5e-7, "1.5e-7"},
      {0.0001, "0.0001"},     {123456.789, "123456.789"}, {1.2345e20, "1.2345e20"}, {0.0, "0.0"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(brx::json::format_float(d), text);
  // NaN and infinity have no JSON spelling and come out as null.
  Value list = Value::array({1.0, std::nan(""), std::numeric_limits<double>::infinity()});
  EXPECT_EQ(render(list, false), "[1.0,null,null]");
}

TEST(Writer, Strings) {
  Value v = std::string("a\nb\tc\x01\x1b\"\\/\x7f\xc3\xbf中文");
  EXPECT_EQ(render(v, false), "\"a\\nb\\tc\\u0001\\u001b\\\"\\\\/\x7f\xc3\xbf中文\"");
  // Invalid UTF-8 never reaches the output.
  EXPECT_EQ(render(Value(std::string("x\xff\xc3y")), false), "\"x\xEF\xBF\xBD\xEF\xBF\xBDy\"");
  EXPECT_EQ(brx::json::describe_string("a\"b\\c\n\x1b"), "string \"a\\\"b\\\\c\\n\\u{1b}\"");
}

TEST(Writer, CompactAndPretty) {
  Value v = Value::object();
  v["b"] = Value::array({1, Value::object(), Value::array()});
  v["a"] = nullptr;
  v["ab"] = Value::object({{"x", true}});
  // Members print in key order whatever order they were set in: a, then ab, then b.
  EXPECT_EQ(render(v, false), R"({"a":null,"ab":{"x":true},"b":[1,{},[]]})");
  EXPECT_EQ(render(v, true),
            "{\n  \"a\": null,\n  \"ab\": {\n    \"x\": true\n  },\n  \"b\": [\n    1,\n    {},\n    []\n  ]\n}");
  EXPECT_EQ(render(Value::array(), true), "[]");
  EXPECT_EQ(render(Value(-5), false), "-5");
  // The largest unsigned 64-bit value prints exactly.
  EXPECT_EQ(render(Value(std::uint64_t{18446744073709551615ULL}), false), "18446744073709551615");
}

TEST(StripNulls, KeepsArrayNullsAndEmptyObjects) {
  Value v = Value::object({{"a", Value::object({{"x", nullptr}})}, {"b", nullptr}});
  // Nested null members go, leaving an empty object; a null inside an array stays.
  EXPECT_EQ(render(brx::json::strip_nulls(v), false), R"({"a":{}})");
  Value arr = Value::array({nullptr, Value::object({{"x", nullptr}})});
  EXPECT_EQ(render(brx::json::strip_nulls(arr), false), "[null,{}]");
}

TEST(PrintJson, WritesOneDocumentAndNewline) {
  const brx::test::ScratchFile f;
  ASSERT_NE(f.get(), nullptr);
  (void)brx::json::write_document(f.get(), true, [](brx::json::JsonWriter& w) { w.value(Value::array()); });
  EXPECT_EQ(f.text(), "[]\n");
}

}  // namespace
