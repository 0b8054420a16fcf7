/*
 * Reads one BookRemoval record from JSON text and writes it back, expecting the very same text.
 */
#include "records/read.hpp"
#include "records/write.hpp"
#include "skills/reports.hpp"

#include <gtest/gtest.h>

TEST(Smoke, RoundTrip) {
  auto r = brx::records::read_text<brx::skills::BookRemoval>(R"({"name":"a","path":"p","removed":true})");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(brx::records::to_json_text(*r), R"({"name":"a","path":"p","removed":true})");
}
