/*
 * Checks that a record declared for a class template, Box<Item>, reads from object or array text
 * and prints. Its failures name it plainly as Box, without its arguments. Its Leaf items are read
 * in either form, and their own failures name Leaf.
 */
#include "records/read.hpp"
#include "records/write.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brx::records_test {

struct Leaf {
  std::string a;
};
BRX_RECORD(Leaf, req("a", &Leaf::a))

template <class Item>
struct Box {
  std::uint32_t n = 0;
  std::vector<Item> items;
};
// The template header before BRX_RECORD makes one declaration serve every Box<Item>, and each
// instantiation describes itself as struct Box.
template <class Item>
BRX_RECORD(Box<Item>, req("n", &Box<Item>::n), req("items", &Box<Item>::items))

}  // namespace brx::records_test

namespace {

using brx::records::read_text;
using brx::records::read_value;
using brx::records_test::Box;
using brx::records_test::Leaf;

// A record template reads, prints and fails under its plain name, whatever its arguments.
TEST(TemplateRecord, NamedWithoutItsArguments) {
  // The second item is in array form, so each element of items may use either form.
  auto ok = read_text<Box<Leaf>>(R"({"items":[{"a":"x"},["y"]],"n":2})");
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(brx::records::to_json_text(*ok), R"({"n":2,"items":[{"a":"x"},{"a":"y"}]})");

  auto short_array = read_text<Box<Leaf>>("[1]");
  ASSERT_FALSE(short_array.has_value());
  EXPECT_EQ(short_array.error(), "invalid length 1, expected struct Box with 2 elements at line 1 column 3");

  auto wrong_kind = read_value<Box<std::string>>(brx::json::Value(true));
  ASSERT_FALSE(wrong_kind.has_value());
  EXPECT_EQ(wrong_kind.error(), "invalid type: boolean `true`, expected struct Box");

  auto bad_item = read_value<Box<Leaf>>(*brx::records::parse_value(R"({"n":1,"items":[3]})"));
  ASSERT_FALSE(bad_item.has_value());
  EXPECT_EQ(bad_item.error(), "invalid type: integer `3`, expected struct Leaf");
}

}  // namespace
