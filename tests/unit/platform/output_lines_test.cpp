// Another program's output, line by line: what is UTF-8 is kept as it is, even beside a line
// that is not, and a tail kept from inside a character loses only what is left of it.
#include "platform/output_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brx::platform {
namespace {

// "中" in UTF-8, "中文" in GBK.
const std::string kZhong = "\xE4\xB8\xAD";
const std::string kGbk = "\xD6\xD0\xCE\xC4";

TEST(OutputLines, EachLineIsJudgedAloneAndACutFirstLineLosesWhatIsLeftOfItsCharacter) {
  const auto repeated = [](const std::string& unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += unit;
    return s;
  };
  const std::string long_line = repeated(kZhong, 30000) + "END!\n";
  const struct {
    const char* name;
    std::string bytes;
    bool cut;
    std::vector<OutputLine> lines;
  } rows[] = {
      {"a UTF-8 line, then GBK", kZhong + "\r\n" + kGbk + "\r\n", false, {{kZhong + "\r\n", true}, {kGbk + "\r\n", false}}},
      {"no line feed at the end", "a\n" + kGbk, false, {{"a\n", true}, {kGbk, false}}},
      {"one long line cut after a first byte", kZhong.substr(1) + long_line, true, {{long_line, true}}},
      {"cut after a second byte", kZhong.substr(2) + "x\nGBK " + kGbk, true, {{"x\n", true}, {"GBK " + kGbk, false}}},
      // Not cut, the same bytes are no UTF-8; cut, a line that is not UTF-8 even without
      // them is not of that kind, and is given whole.
      {"not cut", kZhong.substr(1) + "x\n", false, {{kZhong.substr(1) + "x\n", false}}},
      {"cut, no UTF-8 all the same", "\xB8" + kGbk + "\n", true, {{"\xB8" + kGbk + "\n", false}}},
      {"more than a character's rest", "\x80\x80\x80\x80x", true, {{"\x80\x80\x80\x80x", false}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<OutputLine> lines = output_lines(row.bytes, row.cut);
    ASSERT_EQ(lines.size(), row.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].bytes, row.lines[i].bytes) << i;
      EXPECT_EQ(lines[i].utf8, row.lines[i].utf8) << i;
    }
  }
}

TEST(OutputLines, OnlyWellFormedUtf8IsUtf8) {
  for (const std::string good : {"", "plain", "\xC3\xA9", "\xED\x9F\xBF", "\xEE\x80\x80", "\xF0\x90\x80\x80",
                                 "\xF4\x8F\xBF\xBF"}) {
    EXPECT_TRUE(is_utf8(good)) << good;
  }
  // Overlong forms, surrogates, past U+10FFFF, a character cut short, a lone continuation.
  for (const std::string bad : {"\xC0\x80", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
                                "\xF5\x80\x80\x80", "\xE4\xB8", "\x80", "Jos\xE9"}) {
    EXPECT_FALSE(is_utf8(bad)) << bad;
  }
}

}  // namespace
}  // namespace brx::platform
