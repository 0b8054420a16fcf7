/*
 * Checks the request builders. encode_query_component and encode_path_segment percent-encode text,
 * and encode_query joins pairs with '=' and '&' in their given order. new_request joins the
 * client's base address with a path, adds a Bearer token header and asks for a fresh connection on
 * writes. with_json_body serialises the body with object keys sorted and adds a JSON content type.
 */
#include "client/request.hpp"

#include <gtest/gtest.h>

namespace {

using namespace brx::client;

// Every byte from 0 to 255 is encoded once and each %XX escape is then stripped, so what remains
// is exactly the set of bytes passed through unchanged; escapes use uppercase hex.
TEST(QueryEncoding, ExactByteSet) {
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  std::string kept;
  const std::string encoded = encode_query_component(all);
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%') {
      // Skips the two hex digits; the loop's own increment steps past the '%'.
      i += 2;
    } else {
      kept.push_back(encoded[i]);
    }
  }
  EXPECT_EQ(kept, "!()*-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~");
  EXPECT_EQ(encoded.substr(0, 9), "%00%01%02");
  EXPECT_NE(encoded.find("%FF"), std::string::npos);
}

TEST(QueryEncoding, PairsInOrder) {
  // Non-ASCII text is escaped byte by byte from its UTF-8 form, and a '+' in a key is escaped so
  // it is never read back as a space.
  QueryPairs q{{"status", "a b&c"}, {"page", "1"}, {"name", "运行中"}, {"empty", ""}, {"k+y", "x/y:z"}};
  EXPECT_EQ(encode_query(q), "status=a%20b%26c&page=1&name=%E8%BF%90%E8%A1%8C%E4%B8%AD&empty=&k%2By=x%2Fy%3Az");
  EXPECT_EQ(encode_query({}), "");
}

TEST(QueryEncoding, OptionalPairs) {
  QueryPairs q;
  // A nullopt value drops the pair, but an empty string stays as "b=" and spaces around a value
  // are kept.
  push_opt_param(q, "a", std::nullopt);
  push_opt_param(q, "b", std::string(""));
  push_opt_param(q, "c", std::string(" x "));
  EXPECT_EQ(encode_query(q), "b=&c=%20x%20");
}

TEST(PathSegments, StayOneSegment) {
  EXPECT_EQ(encode_path_segment("ABC123"), "ABC123");
  // '/', '?', '#' and '%' are escaped so a value cannot split the path or start a query or
  // fragment; '~', '_', '.' and '-' stay as they are.
  EXPECT_EQ(encode_path_segment("a/b?c#d%e f~_.-"), "a%2Fb%3Fc%23d%25e%20f~_.-");
}

TEST(Requests, AddressTokenAndBody) {
  ApiClient c{"http://h.example/open/v1", "tok", false, nullptr};
  HttpRequest r = new_request(c, Access::Read, Method::Get, "/research/gifts", {{"page", "2"}});
  EXPECT_EQ(r.url, "http://h.example/open/v1/research/gifts?page=2");
  ASSERT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.headers[0].name, "Authorization");
  EXPECT_EQ(r.headers[0].value, "Bearer tok");
  EXPECT_FALSE(r.body);
  // A read may reuse a connection; the write below must not.
  EXPECT_FALSE(r.fresh_connection);

  HttpRequest w = new_request(c, Access::Write, Method::Post, "/research/gifts");
  EXPECT_EQ(w.url, "http://h.example/open/v1/research/gifts");
  EXPECT_TRUE(w.fresh_connection);
  with_json_body(w, brx::json::Value::parse(R"({"z":1,"a":{"y":[1,2.5],"b":"t"}})"));
  EXPECT_EQ(*w.body, R"({"a":{"b":"t","y":[1,2.5]},"z":1})");
  // find_header matches names regardless of case.
  ASSERT_NE(find_header(w.headers, "content-type"), nullptr);
  EXPECT_EQ(find_header(w.headers, "CONTENT-TYPE")->value, "application/json");
}

}  // namespace
