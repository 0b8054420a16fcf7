/*
 * Checks that trim strips Unicode white space but keeps a byte-order mark, zero-width space and
 * invalid bytes, that char_count counts code points, and debug_quote's escapes.
 */
#include "util/text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Text, TrimUsesUnicodeWhiteSpace) {
  EXPECT_EQ(brx::text::trim("\u3000\u00a0 a b\u2029\u202f\x0b"), "a b");
  EXPECT_EQ(brx::text::trim("\ufeffa\u200b"), "\ufeffa\u200b");
  EXPECT_EQ(brx::text::trim("  "), "");
  EXPECT_EQ(brx::text::trim("\xff "), "\xff");
}

TEST(Text, CountAndQuote) {
  EXPECT_EQ(brx::text::char_count("a中😀"), 3u);
  EXPECT_EQ(brx::text::debug_quote("a\"\\\t\r\n\x01中\u200b"), "\"a\\\"\\\\\\t\\r\\n\\u{1}中\\u{200b}\"");
  EXPECT_EQ(brx::text::debug_quote(std::string_view("\0", 1)), "\"\\0\"");
}

}  // namespace
