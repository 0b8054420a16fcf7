/*
 * Tests enums declared with BRX_ENUM, each value tied to a word, both as map values and as a
 * defaulted member of Signals. Reading is tested both from text and from a parsed generic value. A
 * word may be written as a string or as a one-key object whose value is null. Unknown words, other
 * value kinds and objects with more than one key fail with the messages checked here.
 */
#include "records/read.hpp"
#include "records/write.hpp"

#include <gtest/gtest.h>

#include <map>

namespace brx::wordtest {

enum class Light : std::uint8_t { red, amber, green };
BRX_ENUM(Light, word("red", Light::red), word("amber", Light::amber), word("green", Light::green))

enum class Pair : std::uint8_t { on, off };
BRX_ENUM(Pair, word("on", Pair::on), word("off", Pair::off))

struct Signals {
  std::map<std::string, Light> lights;
  Pair pair = Pair::on;
};
BRX_RECORD(Signals, req("lights", &Signals::lights), def("pair", &Signals::pair))

namespace {

std::string text_outcome(std::string_view body) {
  auto r = records::read_text<Signals>(body);
  return r ? records::to_json_text(*r) : "ERR " + r.error();
}

std::string value_outcome(std::string_view body) {
  auto r = records::read_value<Signals>(*records::parse_value(body));
  return r ? records::to_json_text(*r) : "ERR " + r.error();
}

TEST(Words, TextAndValueReading) {
  // Key b appears twice and keeps its last value, red; the printed map is ordered by key, so a
  // comes before b.
  const char* ok = R"({"lights":{"b":"green","a":{"amber":null},"b":"red"},"pair":"off"})";
  EXPECT_EQ(text_outcome(ok), R"({"lights":{"a":"amber","b":"red"},"pair":"off"})");
  // pair is absent, so the def member keeps its initializer, Pair::on.
  EXPECT_EQ(text_outcome(R"({"lights":{}})"), R"({"lights":{},"pair":"on"})");
  EXPECT_EQ(value_outcome(R"({"lights":{"x":{"red":null}},"pair":"off"})"), R"({"lights":{"x":"red"},"pair":"off"})");

  EXPECT_EQ(text_outcome(R"({"lights":{"a":"blue"}})"),
            "ERR unknown variant `blue`, expected one of `red`, `amber`, `green` at line 1 column 21");
  // With two words the message lists them as `on` or `off`; with three, as in Light, it reads one
  // of.
  EXPECT_EQ(text_outcome(R"({"lights":{},"pair":"maybe"})"),
            "ERR unknown variant `maybe`, expected `on` or `off` at line 1 column 27");
  EXPECT_EQ(text_outcome(R"({"lights":{"a":3}})"), "ERR invalid type: integer `3`, expected enum Light at line 1 column 16");
  EXPECT_EQ(text_outcome(R"({"lights":{"a":{"red":1}}})"),
            "ERR invalid type: integer `1`, expected unit variant at line 1 column 23");
  EXPECT_EQ(text_outcome(R"({"lights":[]})"), "ERR invalid type: sequence, expected a map at line 1 column 10");
  EXPECT_EQ(value_outcome(R"({"lights":{"a":"blue"}})"), "ERR unknown variant `blue`, expected one of `red`, `amber`, `green`");
  // The generic value of the object holds two keys, so the one-key object form is refused by its
  // length.
  EXPECT_EQ(value_outcome(R"({"lights":{"a":{"red":null,"amber":null}}})"),
            "ERR invalid length 2, expected map with a single key");
}

}  // namespace
}  // namespace brx::wordtest
