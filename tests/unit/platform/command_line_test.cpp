// A Windows command line split as the C runtime splits it, and arguments written so
// that the split gives them back whatever they hold.
#include "platform/command_line.hpp"

#include "platform/text.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace brx::platform {
namespace {

std::vector<std::string> split(std::u16string_view line) {
  std::vector<std::string> out;
  for (const auto& a : split_command_line(line)) out.push_back(utf8_from_utf16(a));
  return out;
}

using Args = std::vector<std::string>;

TEST(CommandLine, SplitsAsTheRuntimeDoes) {
  struct Row {
    std::u16string line;
    Args args;  // the program's name first
  };
  const std::vector<Row> rows = {
      {u"", {""}},
      {u"brx", {"brx"}},
      {u"brx a b", {"brx", "a", "b"}},
      {u"brx  \t a\t\tb  ", {"brx", "a", "b"}},
      {u"brx \"a b\" c", {"brx", "a b", "c"}},
      {u"brx a\"b c\"d", {"brx", "ab cd"}},
      {u"brx \"\"", {"brx", ""}},
      {u"brx \"\" \"\" x", {"brx", "", "", "x"}},
      {u"brx a\"\"b", {"brx", "ab"}},
      // Backslashes are literal unless a quote follows them.
      {u"brx a\\b c\\\\d", {"brx", "a\\b", "c\\\\d"}},
      {u"brx C:\\dir\\", {"brx", "C:\\dir\\"}},
      {u"brx \\\\server\\share", {"brx", "\\\\server\\share"}},
      // 2n backslashes before a quote: n of them, and the quote opens or closes.
      {u"brx a\\\\\"b c\"", {"brx", "a\\b c"}},
      {u"brx \"a\\\\\" b", {"brx", "a\\", "b"}},
      // 2n+1: n of them and a literal quote.
      {u"brx a\\\"b", {"brx", "a\"b"}},
      {u"brx a\\\\\\\"b", {"brx", "a\\\"b"}},
      {u"brx \"a\\\" b\"", {"brx", "a\" b"}},
      // Inside quotes two quotes give one, and the quoted part goes on.
      {u"brx \"a\"\"b c\"", {"brx", "a\"b c"}},
      {u"brx \"\"\"\"", {"brx", "\""}},
      // An unclosed quote runs to the end of the line.
      {u"brx \"a b", {"brx", "a b"}},
      {u"brx \"a b\\", {"brx", "a b\\"}},
      // The program's name: quotes only group, backslashes are path separators.
      {u"\"C:\\Program Files\\brx.exe\" x", {"C:\\Program Files\\brx.exe", "x"}},
      {u"C:\\tools\\brx.exe\\ x", {"C:\\tools\\brx.exe\\", "x"}},
      {u"\"C:\\dir\\\\\" x", {"C:\\dir\\\\", "x"}},
      {u"C:\\a\"b c\"d\\brx.exe x", {"C:\\ab cd\\brx.exe", "x"}},
      {u" x", {"", "x"}},
      {u"brx \u4E2D\u6587 \"\U0001F600 \"", {"brx", "\xE4\xB8\xAD\xE6\x96\x87", "\xF0\x9F\x98\x80 "}},
  };
  for (const auto& r : rows) EXPECT_EQ(split(r.line), r.args) << utf8_from_utf16(r.line);
}

TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
  struct Row {
    std::u16string arg;
    std::u16string written;
  };
  const std::vector<Row> rows = {
      {u"plain", u"plain"},
      {u"C:\\dir\\", u"C:\\dir\\"},
      {u"a\\\\b", u"a\\\\b"},
      {u"", u"\"\""},
      {u"a b", u"\"a b\""},
      {u"a\tb", u"\"a\tb\""},
      {u"a\"b", u"\"a\\\"b\""},
      {u"dir with space\\", u"\"dir with space\\\\\""},
      {u"x \\\"", u"\"x \\\\\\\"\""},
  };
  for (const auto& r : rows) EXPECT_EQ(quote_argument(r.arg), r.written) << utf8_from_utf16(r.arg);
}

TEST(CommandLine, EveryQuotedArgumentSplitsBackWhole) {
  std::vector<std::u16string> hard = {
      u"",         u" ",          u"\t",           u"\"",         u"\"\"",      u"\\",
      u"\\\\",     u"\\\"",       u"a\\",          u"a b\\",      u"a b\\\\",   u"\\\"\\\\\"",
      u"\" \"",    u"a\"\"b",     u"x\ny",         u"%PATH%",     u"^&|<>",     u"\u4E2D \u6587\\",
      u"\xD800 z", u"  lead",     u"trail  ",      u"\\\\server\\share name\\",
  };
  // Strings built from the characters the rules care about.
  std::mt19937 rng(42);
  const std::u16string alphabet = u"\\\" \ta\u4E2D";
  std::uniform_int_distribution<std::size_t> length(0, 10);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int i = 0; i < 5000; ++i) {
    std::u16string s;
    for (std::size_t n = length(rng); n > 0; --n) s += alphabet[pick(rng)];
    hard.push_back(s);
  }
  for (std::size_t i = 0; i < hard.size(); ++i) {
    // Each argument alone, and beside its neighbours in one line.
    const std::u16string& arg = hard[i];
    const std::u16string& next = hard[(i + 1) % hard.size()];
    const std::u16string line = u"\"C:\\Program Files\\brx.exe\" " + quote_argument(arg) + u" " + quote_argument(next);
    const std::vector<std::u16string> want = {u"C:\\Program Files\\brx.exe", arg, next};
    ASSERT_EQ(split_command_line(line), want) << utf8_from_utf16(line);
  }
}

}  // namespace
}  // namespace brx::platform
