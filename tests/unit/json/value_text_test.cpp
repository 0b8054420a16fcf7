// A generic value held as sorted text: what take_sorted writes, that it fails
// exactly where take_any fails, and that the text reads and prints as the tree of
// the same value.
#include "json/text_source.hpp"
#include "json/value_text.hpp"
#include "json/writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace brx::json;

// take_sorted's text, or its failure.
std::string sorted(std::string_view text) {
  TextSource s(text);
  std::string out;
  if (auto r = s.take_sorted(out); !r) return "error: " + r.error().message;
  if (auto r = s.finish(); !r) return "error: " + r.error().message;
  return out;
}

// What take_any reads from the same text, written compact, or its failure.
std::string tree(std::string_view text) {
  TextSource s(text);
  auto v = s.take_any();
  if (!v) return "error: " + v.error().message;
  if (auto r = s.finish(); !r) return "error: " + r.error().message;
  return to_compact(*v);
}

std::string printed(const ValueText& v, bool pretty) {
  std::string out;
  {
    JsonWriter w(out, pretty);
    w.value(v);
  }
  return out;
}

TEST(SortedText, KeysInByteOrderOnceEachSpellingKept) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {R"( { "b" : 1 , "a" : [ 2 , { "d":1, "c":2 } ] } )", R"({"a":[2,{"c":2,"d":1}],"b":1})"},
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"a":{"x":1},"a":{"y":2}})", R"({"a":{"y":2}})"},
      // Keys compare as decoded, by unsigned bytes; each keeps the spelling it came with.
      {R"({"\u0062":1,"a":2})", R"({"a":2,"\u0062":1})"},
      {R"({"a":1,"\u0061":2})", R"({"\u0061":2})"},
      {R"({"é":1,"~":2,"\u007f":3,"":4})", R"({"":4,"~":2,"\u007f":3,"é":1})"},
      {R"({"k":1E2,"j":"\u00e9\n","i":-0})", R"({"i":-0,"j":"\u00e9\n","k":1E2})"},
      {R"([{"b":0,"a":0},{}])", R"([{"a":0,"b":0},{}])"},
      {"null", "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sorted(c.in), c.out) << c.in;
    // Read back as a value, the sorted text is the tree of the original.
    EXPECT_EQ(tree(sorted(c.in)), tree(c.in)) << c.in;
  }
}

// Truncated, broken and deep texts: take_sorted stops where take_any stops, with
// the same text and position; what both read prints the same, compact and pretty.
TEST(SortedText, FailsAndPrintsAsTheTree) {
  std::vector<std::string> texts;
  const std::string doc =
      R"({"z":[1,-2,3.5e1,{"y":null,"x":true}],"a":"\u00e9\ud83d\ude00\"","m":{"b":false,"a":[],"b":{}},"n":18446744073709551616})";
  for (std::size_t i = 0; i <= doc.size(); ++i) {
    texts.push_back(doc.substr(0, i));
    for (const char c : std::string_view(",:]}\"x0\\")) texts.push_back(doc.substr(0, i) + c + doc.substr(i));
  }
  texts.push_back(std::string(129, '[') + std::string(129, ']'));
  texts.push_back(std::string(128, '[') + std::string(128, ']'));
  texts.push_back(R"({"a":1e400})");
  texts.push_back("{\"a\":\"\x01\"}");
  texts.push_back(R"({"a":"\ud800"})");
  texts.push_back(R"({"a" 1})");
  texts.push_back(R"({"a":1,})");
  texts.push_back(R"({1:1})");
  for (const auto& text : texts) {
    const std::string s = sorted(text);
    if (s.starts_with("error: ")) {
      ASSERT_EQ(s, tree(text)) << text;
      continue;
    }
    ASSERT_EQ(tree(s), tree(text)) << text;
    TextSource source(text);
    auto value = source.take_any();
    ASSERT_TRUE(value);
    const ValueText held = ValueText::sorted(s);
    for (const bool pretty : {false, true}) {
      std::string expected;
      {
        JsonWriter w(expected, pretty);
        w.value(*value);
      }
      EXPECT_EQ(printed(held, pretty), expected) << text;
      EXPECT_EQ(printed(ValueText::of(*value), pretty), expected) << text;
    }
  }
}

TEST(SortedText, ReadAsAValueFailsWithoutPosition) {
  TextSource list(R"([1,2,3])", Integers::widen, Mode::value);
  ASSERT_TRUE(list.begin_array());
  ASSERT_TRUE(list.next_element());
  ASSERT_TRUE(list.take_number());
  auto rest = list.end_record_array();
  ASSERT_FALSE(rest);
  EXPECT_EQ(rest.error().message, "invalid length 3, expected fewer elements in array");

  TextSource exact(R"([1])", Integers::widen, Mode::value);
  ASSERT_TRUE(exact.begin_array());
  ASSERT_TRUE(exact.next_element());
  ASSERT_TRUE(exact.take_number());
  EXPECT_TRUE(exact.end_record_array());

  TextSource text(R"("x")", Integers::widen, Mode::value);
  EXPECT_EQ(text.invalid_type("unit").message, R"(invalid type: string "x", expected unit)");
  EXPECT_TRUE(ValueText().is_null());
  EXPECT_EQ(printed(ValueText(), false), "null");
}

}  // namespace
