/*
 * Checks that path_with percent-encodes each value into one segment and refuses a value that is
 * exactly . or .. with an Args error.
 */
#include "client/request.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PathWith, EncodesEachValueAsOneSegment) {
  EXPECT_EQ(*brx::client::path_with("/research/problems/{}", {"ABC123"}), "/research/problems/ABC123");
  EXPECT_EQ(*brx::client::path_with("/a/{}/b/{}", {"a/b?c#d%e f", "中.~_-"}),
            "/a/a%2Fb%3Fc%23d%25e%20f/b/%E4%B8%AD.~_-");
  // Three dots are an ordinary name and pass unchanged.
  EXPECT_EQ(*brx::client::path_with("/a/{}", {"..."}), "/a/...");
  for (const char* dots : {".", ".."}) {
    auto r = brx::client::path_with("/research/experiments/{}/runs/{}", {"E", dots});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().get<brx::err::Args>()->message, "路径参数不能是 \".\" 或 \"..\"");
  }
}

}  // namespace
