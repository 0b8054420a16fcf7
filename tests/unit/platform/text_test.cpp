// Text at the system's edge: UTF-16 to UTF-8 and back keeps every string Windows may
// hand over, an unpaired surrogate included, and such a surrogate is never valid text.
#include "platform/text.hpp"

#include "json/format.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace brx::platform {
namespace {

// Units drawn mostly from the ranges where the conversions have edges.
std::u16string random_utf16(std::mt19937& rng) {
  static const std::vector<std::pair<char16_t, char16_t>> ranges = {
      {0x0000, 0x007F}, {0x0080, 0x07FF}, {0x0800, 0xD7FF}, {0xD800, 0xDBFF},
      {0xDC00, 0xDFFF}, {0xE000, 0xFFFF}, {0xFFFD, 0xFFFF}, {0x4E00, 0x9FFF},
  };
  std::uniform_int_distribution<std::size_t> length(0, 12);
  std::uniform_int_distribution<std::size_t> pick(0, ranges.size() - 1);
  std::u16string s;
  for (std::size_t n = length(rng); n > 0; --n) {
    const auto [lo, hi] = ranges[pick(rng)];
    s += static_cast<char16_t>(std::uniform_int_distribution<unsigned>(lo, hi)(rng));
  }
  return s;
}

std::string random_bytes(std::mt19937& rng) {
  std::uniform_int_distribution<std::size_t> length(0, 12);
  std::uniform_int_distribution<unsigned> byte(0, 255);
  std::string s;
  for (std::size_t n = length(rng); n > 0; --n) s += static_cast<char>(byte(rng));
  return s;
}

TEST(Utf16Utf8, EveryUtf16StringComesBackTheSame) {
  std::mt19937 rng(20240611);
  for (int i = 0; i < 20000; ++i) {
    const std::u16string s = random_utf16(rng);
    const std::string utf8 = utf8_from_utf16(s);
    ASSERT_EQ(utf16_from_utf8(utf8), s) << "case " << i;
  }
}

TEST(Utf16Utf8, ValidUtf8ComesBackTheSameAndOnlyPairedTextIsValid) {
  std::mt19937 rng(7);
  int valid = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::u16string s = random_utf16(rng);
    const std::string utf8 = utf8_from_utf16(s);
    bool unpaired = false;
    for (std::size_t k = 0; k < s.size(); ++k) {
      const bool high = s[k] >= 0xD800 && s[k] <= 0xDBFF;
      const bool low = s[k] >= 0xDC00 && s[k] <= 0xDFFF;
      if (high && k + 1 < s.size() && s[k + 1] >= 0xDC00 && s[k + 1] <= 0xDFFF) {
        ++k;
      } else if (high || low) {
        unpaired = true;
      }
    }
    // A surrogate without its pair must be refused wherever valid text is asked for.
    ASSERT_EQ(json::is_valid_utf8(utf8), !unpaired) << "case " << i;
    if (!unpaired) {
      ++valid;
      ASSERT_EQ(utf8_from_utf16(utf16_from_utf8(utf8)), utf8) << "case " << i;
    }
  }
  EXPECT_GT(valid, 1000);  // the property was exercised on valid text too
}

TEST(Utf16Utf8, AnyBytesGiveValidUtf16ThatReadsBackStably) {
  std::mt19937 rng(99);
  for (int i = 0; i < 20000; ++i) {
    const std::string bytes = random_bytes(rng);
    const std::u16string once = utf16_from_utf8(bytes);
    // Whatever the bytes, what comes out converts back to UTF-8 and again to the same UTF-16.
    ASSERT_EQ(utf16_from_utf8(utf8_from_utf16(once)), once) << "case " << i;
    if (json::is_valid_utf8(bytes)) {
      ASSERT_EQ(utf8_from_utf16(once), bytes) << "case " << i;
    }
  }
}

TEST(Utf16Utf8, EdgeCases) {
  struct Row {
    const char* what;
    std::string utf8;
    std::u16string utf16;
  };
  const std::vector<Row> rows = {
      {"empty", "", u""},
      {"ASCII with a NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"two bytes", "\xC3\xA9", u"\u00E9"},
      {"Chinese", "\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},
      {"the last BMP code point", "\xEF\xBF\xBF", u"\uFFFF"},
      {"a pair: four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"the last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"an unpaired high surrogate: its three bytes", "a\xED\xA0\x80z", u"a\xD800z"},
      {"an unpaired low surrogate", "\xED\xBF\xBF", u"\xDFFF"},
      {"a low before a high is no pair", "\xED\xB0\x80\xED\xA0\x80", u"\xDC00\xD800"},
      {"a high at the very end", "x\xED\xAF\xBF", u"x\xDBFF"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(utf8_from_utf16(r.utf16), r.utf8) << r.what;
    EXPECT_EQ(utf16_from_utf8(r.utf8), r.utf16) << r.what;
  }
}

TEST(Utf16Utf8, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  struct Row {
    const char* what;
    std::string utf8;
    std::u16string utf16;
  };
  const std::vector<Row> rows = {
      {"a lone continuation byte", "a\x80z", u"a\uFFFDz"},
      {"an overlong two-byte NUL", "\xC0\x80", u"\uFFFD\uFFFD"},
      {"an overlong three-byte slash", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"a lead byte that never leads", "\xF5\xFF", u"\uFFFD\uFFFD"},
      {"cut short at the end", "\xE4\xB8", u"\uFFFD\uFFFD"},
      {"cut short before ASCII", "\xE4\xB8" "A", u"\uFFFD\uFFFDA"},
      {"a surrogate's bytes cut short", "\xED\xA0", u"\uFFFD\uFFFD"},
      // A pair written as two surrogates of three bytes each is the pair in UTF-16.
      {"a pair in six bytes", "\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},
  };
  for (const auto& r : rows) EXPECT_EQ(utf16_from_utf8(r.utf8), r.utf16) << r.what;
}

TEST(Utf16Utf8, PathsKeepTheirText) {
  for (const std::string text : {"plain.txt", "\xE7\x9B\xAE\xE5\xBD\x95/\xE6\x96\x87\xE4\xBB\xB6.md",
                                 "caf\xC3\xA9 \xF0\x9F\x98\x80", "a\xED\xA0\x80z"}) {
    EXPECT_EQ(path_text(path_of(text)), text);
  }
}

}  // namespace
}  // namespace brx::platform
