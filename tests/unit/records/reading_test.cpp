#include "fixtures.hpp"
#include "records/read.hpp"
#include "records/write.hpp"

#include <gtest/gtest.h>

namespace {

using namespace brx;
using namespace brx::testrec;

template <class T>
std::string text_outcome(std::string_view body) {
  auto r = records::read_text<T>(body);
  if (!r) return "ERR " + r.error();
  return records::to_json_text(*r);
}

template <class T>
std::string value_outcome(std::string_view body) {
  auto v = records::parse_value(body);
  if (!v) return "PARSE " + v.error();
  auto r = records::read_value<T>(std::move(*v));
  if (!r) return "ERR " + r.error();
  return records::to_json_text(*r);
}

struct Case {
  const char* body;
  const char* expected;
};

// Failure texts of text reading: syntax, record rules, positions.
TEST(TextReading, FailureCatalogue) {
  const Case cases[] = {
      {"", "ERR EOF while parsing a value at line 1 column 0"},
      {"   ", "ERR EOF while parsing a value at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "ERR expected value at line 1 column 1"},
      {R"({"fcRunId":"a","status":"s"} x)", "ERR trailing characters at line 1 column 30"},
      {R"({"fcRunId":"a","fcRunId":"b","status":"s"})", "ERR duplicate field `fcRunId` at line 1 column 24"},
      {R"({"status":"s"})", "ERR missing field `fcRunId` at line 1 column 14"},
      {"{\n\"fcRunId\": null}", "ERR invalid type: null, expected a string at line 2 column 15"},
      {R"({"fcRunId":5,"status":"s"})", "ERR invalid type: integer `5`, expected a string at line 1 column 12"},
      {R"({"fcRunId":"a\"b\\","status":1.5})",
       "ERR invalid type: floating point `1.5`, expected a string at line 1 column 32"},
      {R"({"fcRunId":[1],"status":"s"})", "ERR invalid type: sequence, expected a string at line 1 column 11"},
      {R"("x")", "ERR invalid type: string \"x\", expected struct TriggerAck at line 1 column 3"},
      {R"(true)", "ERR invalid type: boolean `true`, expected struct TriggerAck at line 1 column 4"},
      {R"(["a","s"])", "ERR invalid length 2, expected struct TriggerAck with 3 elements at line 1 column 9"},
      {R"(["a","s",null,4])", "ERR trailing characters at line 1 column 15"},
      {R"(["a","s",null,])", "ERR trailing comma at line 1 column 15"},
      {R"({"fcRunId":"a",})", "ERR trailing comma at line 1 column 16"},
      {R"({"fcRunId":"a" "status":"s"})", "ERR expected `,` or `}` at line 1 column 16"},
      {R"({"fcRunId" "a"})", "ERR expected `:` at line 1 column 12"},
      {R"({fcRunId:"a"})", "ERR key must be a string at line 1 column 2"},
      {R"({"fcRunId":"a)", "ERR EOF while parsing a string at line 1 column 13"},
      {R"({"fcRunId":"a")", "ERR EOF while parsing an object at line 1 column 14"},
      {R"({"fcRunId":"a","x":[1,2)", "ERR EOF while parsing a list at line 1 column 23"},
      {R"({"fcRunId":"a","x":[1 2]})", "ERR expected `,` or `]` at line 1 column 23"},
      {R"({"fcRunId":"a","x":nul})", "ERR expected ident at line 1 column 23"},
      {R"({"fcRunId":"a","x":01})", "ERR invalid number at line 1 column 21"},
      {R"({"fcRunId":"a","x":1e999})", "ERR number out of range at line 1 column 24"},
      {R"({"fcRunId":"a","x":-})", "ERR invalid number at line 1 column 21"},
      {R"({"fcRunId":"\q"})", "ERR invalid escape at line 1 column 14"},
      {"{\"fcRunId\":\"a\x01\"}", "ERR control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14"},
      {R"({"fcRunId":"\udc00"})", "ERR lone leading surrogate in hex escape at line 1 column 18"},
      {R"({"fcRunId":"\ud800x"})", "ERR unexpected end of hex escape at line 1 column 18"},
      {"{\"fcRunId\":\"\xff\"}", "ERR invalid unicode code point at line 1 column 13"},
      {R"({"fcRunId":"a","x":@})", "ERR expected value at line 1 column 20"},
      // Undeclared members are skipped, but must be well-formed.
      {R"({"extra":{"deep":[1,{"k":null}]},"fcRunId":"a","status":"s"})",
       R"({"fcRunId":"a","status":"s","routeCode":null})"},
      {R"(["a","s",null])", R"({"fcRunId":"a","status":"s","routeCode":null})"},
      {R"(["a","s","r"])", R"({"fcRunId":"a","status":"s","routeCode":"r"})"},
      // Keys are compared byte for byte: a differently cased key is undeclared.
      {R"({"fcrunid":"a","status":"s"})", "ERR missing field `fcRunId` at line 1 column 28"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_outcome<TriggerAck>(c.body), c.expected) << "body: " << c.body;
  }
}

TEST(TextReading, OneElementLengthDescription) {
  EXPECT_EQ(text_outcome<RouteCreated>("[]"),
            "ERR invalid length 0, expected struct RouteCreated with 1 element at line 1 column 2");
}

TEST(TextReading, NestingLimit) {
  const auto nested = [](int depth) {
    return R"({"fcRunId":"a","status":"s","x":)" + std::string(static_cast<std::size_t>(depth - 1), '[') +
           std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
  };
  EXPECT_EQ(text_outcome<TriggerAck>(nested(128)).substr(0, 3), "{\"f");
  EXPECT_EQ(text_outcome<TriggerAck>(nested(129)).substr(0, 29), "ERR recursion limit exceeded ");
  // Deep nesting in a generic value stops at the limit too, without exhausting the stack.
  std::string deep(200000, '[');
  EXPECT_EQ(records::parse_value(deep).error().substr(0, 25), "recursion limit exceeded ");
}

// Numeric members: ranges, classes, expected-descriptions.
TEST(Reading, ScalarMembers) {
  const Case cases[] = {
      {R"({"text":"t","u32":4294967295})", "ok"},
      {R"({"text":"t","u32":4294967296})", "ERR invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
      {R"({"text":"t","u32":-1})", "ERR invalid value: integer `-1`, expected u32 at line 1 column 20"},
      {R"({"text":"t","u32":5.0})", "ERR invalid type: floating point `5.0`, expected u32 at line 1 column 21"},
      {R"({"text":"t","u8":256})", "ERR invalid value: integer `256`, expected u8 at line 1 column 20"},
      {R"({"text":"t","size":-3})", "ERR invalid value: integer `-3`, expected usize at line 1 column 21"},
      {R"({"text":"t","i64":9223372036854775808})",
       "ERR invalid value: integer `9223372036854775808`, expected i64 at line 1 column 37"},
      {R"({"text":"t","i64":-9223372036854775808})", "ok"},
      {R"({"text":"t","f":"1"})", "ERR invalid type: string \"1\", expected f64 at line 1 column 19"},
      {R"({"text":"t","num":"1"})", "ERR invalid type: string \"1\", expected a JSON number at line 1 column 21"},
      {R"({"text":"t","list":null})", "ERR invalid type: null, expected a sequence at line 1 column 23"},
      {R"({"text":"t","list":{}})", "ERR invalid type: map, expected a sequence at line 1 column 19"},
      {R"({"text":"t","ts":5})", "ERR invalid type: integer `5`, expected a string at line 1 column 18"},
      {R"({"text":"t","maybe":true})", "ERR invalid type: boolean `true`, expected a string at line 1 column 24"},
      {R"({"text":"t","inner":{"a":"x","b":"y"}})",
       "ERR invalid type: string \"y\", expected u32 at line 1 column 36"},
      {R"({"text":"t","inner":7})", "ERR invalid type: integer `7`, expected struct Inner at line 1 column 21"},
  };
  for (const auto& c : cases) {
    auto got = text_outcome<Probe>(c.body);
    if (std::string_view(c.expected) == "ok") {
      EXPECT_EQ(got.substr(0, 1), "{") << c.body << " -> " << got;
    } else {
      EXPECT_EQ(got, c.expected) << c.body;
    }
  }
}

TEST(Reading, DefaultsAbsentAndPrinting) {
  // Missing defaulted members take empty values; absent optional ones print null or nothing.
  EXPECT_EQ(text_outcome<Probe>(R"({"text":"t"})"),
            R"({"text":"t","maybe":null,"list":[],"u8":0,"u32":0,"size":0,"i64":0,"f":0.0,"num":0,)"
            R"("ts":"","any":null,"floats":[],"inner":null})");
  // Every member present: declaration order, number class kept, timestamps normalised.
  EXPECT_EQ(
      text_outcome<Probe>(
          R"({"tail":"z","floats":[1,null,2.5],"any":{"b":1,"a":[1.50,-2,3]},"ts":"2023-11-05T10:20:30Z",)"
          R"("num":50.0,"f":3,"i64":-4,"size":7,"u32":1,"u8":2,"list":["x"],"hidden":"h","maybe":"m",)"
          R"("text":"t","inner":["q",9]})"),
      R"({"text":"t","maybe":"m","hidden":"h","list":["x"],"u8":2,"u32":1,"size":7,"i64":-4,"f":3.0,)"
      R"("num":50.0,"ts":"2023-11-05T18:20:30+08:00","any":{"a":[1.5,-2,3],"b":1},"floats":[1.0,null,2.5],)"
      R"("inner":{"a":"q","b":9},"tail":"z"})");
  EXPECT_EQ(text_outcome<Probe>(R"({"text":"t","num":50})").find("\"num\":50,") != std::string::npos, true);
}

TEST(Reading, ArrayFormMayLeaveOut) {
  // Defaulted members and a may-leave-out optional member need no element; a required one does.
  const std::string fifteen = R"(["t",null,null,[],1,2,3,4,5.5,6,"ts",null,[],null,"tail"])";
  EXPECT_NE(text_outcome<Probe>(fifteen).find("\"tail\":\"tail\""), std::string::npos);
  const std::string fourteen = R"(["t",null,null,[],1,2,3,4,5.5,6,"ts",null,[],null])";
  EXPECT_EQ(text_outcome<Probe>(fourteen).substr(0, 11), R"({"text":"t")");
  EXPECT_EQ(text_outcome<Probe>(R"(["t",null,null])"),
            "ERR invalid length 13, expected struct Probe with 15 elements at line 1 column 15");
  EXPECT_EQ(text_outcome<Probe>("[]"), "ERR invalid length 0, expected struct Probe with 15 elements at line 1 column 2");
  EXPECT_EQ(text_outcome<Probe>(R"(["t"])"),
            "ERR invalid length 1, expected struct Probe with 15 elements at line 1 column 5");
}

TEST(ValueReading, OrderAndNoPositions) {
  const Case cases[] = {
      // Members are taken in ascending key order: the smallest faulty key is reported.
      {R"({"status":1,"fcRunId":2})", "ERR invalid type: integer `2`, expected a string"},
      {R"({"status":"s"})", "ERR missing field `fcRunId`"},
      // A repeated key inside envelope data keeps its last value silently.
      {R"({"fcRunId":"a","fcRunId":"b","status":"s"})", R"({"fcRunId":"b","status":"s","routeCode":null})"},
      {R"(["a","s",null,4])", "ERR invalid length 4, expected fewer elements in array"},
      {R"(["a"])", "ERR invalid length 1, expected struct TriggerAck with 3 elements"},
      {R"(null)", "ERR invalid type: null, expected struct TriggerAck"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_outcome<TriggerAck>(c.body), c.expected) << c.body;
}

TEST(Reading, Lists) {
  EXPECT_EQ(text_outcome<std::vector<TriggerAck>>("[]"), "[]");
  EXPECT_EQ(text_outcome<std::vector<TriggerAck>>("{}"), "ERR invalid type: map, expected a sequence at line 1 column 0");
  EXPECT_EQ(value_outcome<std::vector<TriggerAck>>("{}"), "ERR invalid type: map, expected a sequence");
}

// A record that "{}" fills: a few bytes of text ask for its whole room.
struct Wide {
  std::optional<std::string> a, b, c, d, e, f, g, h;
};
BRX_RECORD(Wide, opt("a", &Wide::a), opt("b", &Wide::b), opt("c", &Wide::c), opt("d", &Wide::d),
           opt("e", &Wide::e), opt("f", &Wide::f), opt("g", &Wide::g), opt("h", &Wide::h))
struct TwoLists {
  std::vector<Wide> first;
  std::vector<Wide> second;
};
BRX_RECORD(TwoLists, def("first", &TwoLists::first), def("second", &TwoLists::second))

// The lists of one text share one bound on the room they take, the room a list
// holds while it grows included, on every source.
TEST(Reading, ListsShareOneBoundOnTheirRoom) {
  const auto empties = [](std::size_t n) {
    std::string s = "[";
    for (std::size_t i = 0; i < n; ++i) s += i == 0 ? "{}" : ",{}";
    return s + "]";
  };
  // The elements read, or the failure: by text reading, from the generic value, and
  // from the generic value held as text (an envelope's data).
  const auto on_each = [](const std::string& body) {
    const auto shown = [](const std::expected<std::vector<Wide>, std::string>& r) {
      return r ? std::to_string(r->size()) : r.error();
    };
    return std::array{shown(records::read_text<std::vector<Wide>>(body)),
                      shown(records::read_value<std::vector<Wide>>(*records::parse_value(body))),
                      shown(records::read_value<std::vector<Wide>>(json::ValueText::sorted(body)))};
  };
  const std::string tail = ", more elements than a sequence may hold";
  // The elements a refused list held, from "invalid length more than N, ...".
  const auto held = [&](const std::string& error) -> std::size_t {
    const std::string head = "invalid length more than ";
    if (!error.starts_with(head) || error.find(tail) == std::string::npos) return 0;
    return std::stoul(error.substr(head.size()));
  };
  // "{}," for each element: where an element of a list begins.
  const auto element_at = [](std::size_t list_start, std::size_t index) { return list_start + 1 + 3 * index; };

  // Past the bound, however the list grows.
  const std::size_t past = json::ListRoom::kBytes / sizeof(Wide) + 1;
  const auto refused = records::read_value<std::vector<Wide>>(*records::parse_value(empties(past)));
  ASSERT_FALSE(refused);
  const std::size_t most = held(refused.error());
  // Refused neither before half the room is held nor past the whole.
  ASSERT_GE(most * sizeof(Wide), json::ListRoom::kBytes / 2);
  ASSERT_LE(most * sizeof(Wide), json::ListRoom::kBytes);
  const std::string over = "invalid length more than " + std::to_string(most) + tail;
  const std::string n = std::to_string(most);
  const std::string at = " at line 1 column " + std::to_string(element_at(0, most));
  EXPECT_EQ(on_each(empties(most)), (std::array{n, n, n}));
  EXPECT_EQ(on_each(empties(most + 1)), (std::array{over + at, over, over}));
  EXPECT_EQ(on_each(empties(past)), (std::array{over + at, over, over}));

  // Alone the second list would read; after the first it is refused at its own
  // element, and the two never hold more than the bound together.
  const std::string list = empties(most);
  auto two = records::read_text<TwoLists>(R"({"first":)" + list + R"(,"second":)" + list + "}");
  ASSERT_FALSE(two);
  const std::size_t second = held(two.error());
  EXPECT_LT(second, most);
  EXPECT_LE((most + second) * sizeof(Wide), json::ListRoom::kBytes);
  const std::size_t second_start = std::string_view(R"({"first":,"second":)").size() + list.size();
  EXPECT_EQ(two.error(), "invalid length more than " + std::to_string(second) + tail + " at line 1 column " +
                             std::to_string(element_at(second_start, second)));
}

TEST(Reading, OtherKeys) {
  // Declared members first, then the other keys ascending; null kept; no array form.
  EXPECT_EQ(text_outcome<Segment>(R"({"z":1,"score":null,"name":"n","calmar":null,"a":{"y":2,"x":1}})"),
            R"({"name":"n","score":null,"a":{"x":1,"y":2},"calmar":null,"z":1})");
  EXPECT_EQ(value_outcome<Segment>(R"({"z":1,"name":"n"})"), R"({"name":"n","score":null,"z":1})");
  EXPECT_EQ(text_outcome<Segment>(R"(["n",1])"), "ERR invalid type: sequence, expected struct Segment at line 1 column 0");
}

TEST(GenericValue, NumberClassesAndKeys) {
  auto v = records::parse_value(R"({"b":1,"a":-2,"ab":1.50,"c":18446744073709551616,"d":-0,"e":1e2,"b":3})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(json::to_compact(*v), R"({"a":-2,"ab":1.5,"b":3,"c":1.8446744073709552e19,"d":-0.0,"e":100.0})");
}

// A number beyond a double is refused whichever way it is written; one below the
// smallest subnormal is a zero of its sign. The decimal magnitude decides, not the
// exponent's sign.
TEST(GenericValue, NumbersBeyondADouble) {
  const std::string zeros(400, '0');
  struct Row {
    std::string number;
    std::string outcome;
  };
  const std::vector<Row> rows = {
      {"1e390", "ERR number out of range at line 1 column 6"},
      {"1" + zeros + "e-10", "ERR number out of range at line 1 column 406"},
      {"-1" + zeros + "e-10", "ERR number out of range at line 1 column 407"},
      {"1" + zeros + zeros, "ERR number out of range at line 1 column 802"},
      {"1e-400", "[0.0]"},
      {"-1e-400", "[-0.0]"},
      {"0." + zeros + "1", "[0.0]"},
      {"-0." + zeros + "1", "[-0.0]"},
      {"0." + zeros + "1e500", "[1e99]"},
      {"1" + zeros + "e-300", "[1e100]"},
  };
  for (const auto& row : rows) {
    auto v = records::parse_value("[" + row.number + "]");
    EXPECT_EQ(v ? json::to_compact(*v) : "ERR " + v.error(), row.outcome) << row.number.size();
  }
}

}  // namespace
