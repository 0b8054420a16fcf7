// The command line that has cmd.exe run a batch file: each argument reaches the batch
// file, and the program it hands them on to, as one argument, and cmd acts on none of
// their characters; what cmd cannot carry is refused.
#include "platform/command_line.hpp"

#include "platform/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brx::platform {
namespace {

const std::u16string kCmd = u"C:\\Windows\\System32\\cmd.exe";
const std::u16string kScript = u"C:\\Users\\A&B (x)\\scoop\\shims\\scoop.cmd";
const std::u16string kPrefix = kCmd + u" /d /e:on /v:off /s /c \"";

std::string text(std::u16string_view s) { return utf8_from_utf16(s); }

// The line after "/c ", as cmd runs it under /s: its first and last quotes removed.
std::u16string as_cmd_runs_it(const std::u16string& line) {
  const std::size_t at = line.find(u" /c ");
  if (at == std::u16string::npos) return {};
  std::u16string rest = line.substr(at + 4);
  if (rest.empty() || rest.front() != u'"') return {};
  rest.erase(0, 1);
  const std::size_t last = rest.rfind(u'"');
  if (last == std::u16string::npos) return {};
  rest.erase(last, 1);
  return rest;
}

// The characters cmd acts on outside a quoted part: every quote opens or closes one,
// whatever stands before it.
std::u16string acted_on(std::u16string_view line) {
  std::u16string found;
  bool quoted = false;
  for (const char16_t c : line) {
    if (c == u'"') {
      quoted = !quoted;
    } else if (!quoted && std::u16string_view(u"&|<>^()%!").find(c) != std::u16string_view::npos) {
      found += c;
    }
  }
  return found;
}

// How many arguments a batch file's %1, %2 … see: blanks, commas, semicolons and equals
// signs outside quotes separate them.
std::size_t batch_argument_count(std::u16string_view line) {
  std::size_t count = 0;
  bool quoted = false;
  bool in_arg = false;
  for (const char16_t c : line) {
    const bool separator = !quoted && std::u16string_view(u" \t,;=").find(c) != std::u16string_view::npos;
    if (c == u'"') quoted = !quoted;
    if (separator) {
      in_arg = false;
    } else if (!in_arg) {
      in_arg = true;
      ++count;
    }
  }
  return count;
}

TEST(BatchCommandLine, WritesEachArgumentBareOrQuotedWhole) {
  struct Row {
    std::u16string arg;
    std::u16string written;
  };
  const std::vector<Row> rows = {
      {u"update", u"update"},
      {u"brx-quant-cli", u"brx-quant-cli"},
      {u"C:\\dir\\file.txt", u"C:\\dir\\file.txt"},
      {u"", u"\"\""},
      {u"a b", u"\"a b\""},
      {u"x & echo ran > file", u"\"x & echo ran > file\""},
      // Quotes doubled; backslashes doubled where a quote follows them, the closing one included.
      {u"a\"b", u"\"a\"\"b\""},
      {u"a\\\"b", u"\"a\\\\\"\"b\""},
      {u"say \"hi\" | more", u"\"say \"\"hi\"\" | more\""},
      {u"tail\\", u"\"tail\\\\\""},
      {u"a\\b c", u"\"a\\b c\""},
      // A batch file's separators, cmd's specials and what is not ASCII are quoted.
      {u"--name=value", u"\"--name=value\""},
      {u"a,b;c", u"\"a,b;c\""},
      {u"^|<>()!", u"\"^|<>()!\""},
      {u"\u4E2D\u6587", u"\"\u4E2D\u6587\""},
  };
  for (const auto& r : rows) {
    const auto line = batch_command_line(kCmd, u"C:\\s\\t.cmd", {r.arg});
    ASSERT_TRUE(line) << text(r.arg) << ": " << line.error();
    EXPECT_EQ(text(*line), text(kPrefix + u"\"C:\\s\\t.cmd\" " + r.written + u"\"")) << text(r.arg);
  }
  // cmd's own path is quoted as any program's is.
  const auto spaced = batch_command_line(u"C:\\Win dows\\cmd.exe", u"C:\\s\\t.cmd", {});
  ASSERT_TRUE(spaced) << spaced.error();
  EXPECT_EQ(text(*spaced), "\"C:\\Win dows\\cmd.exe\" /d /e:on /v:off /s /c \"\"C:\\s\\t.cmd\"\"");
}

// Whatever the arguments hold, cmd acts on none of their characters, the batch file sees
// as many arguments as were given, and the program it hands them on to gets them back.
TEST(BatchCommandLine, CmdActsOnNothingAndEachArgumentArrivesWhole) {
  const std::vector<std::vector<std::u16string>> cases = {
      {u"update", u"brx"},
      {u"x & echo ran > file", u"a|b", u"<in", u">out", u"^", u"(x)", u"!PATH!"},
      {u"\"", u"\"\"", u"a\"b & echo ran", u"\" & echo ran & \"", u"\\\"", u"\\\\\" & x"},
      {u"", u"", u"x"},
      {u"tail\\", u"tail\\\\", u"mid\\dle", u"\\\\server\\share\\"},
      {u"a,b", u"c;d", u"e=f", u" lead", u"trail ", u"\t"},
      {u"\u4E2D\u6587", u"\U0001F600 & \U0001F600"},
  };
  for (const auto& args : cases) {
    const auto line = batch_command_line(kCmd, kScript, args);
    ASSERT_TRUE(line) << line.error();
    const std::u16string runs = as_cmd_runs_it(*line);
    SCOPED_TRACE(text(runs));
    EXPECT_EQ(text(acted_on(runs)), "");
    EXPECT_EQ(batch_argument_count(runs), args.size() + 1);
    std::vector<std::u16string> expected{kScript};
    expected.insert(expected.end(), args.begin(), args.end());
    std::vector<std::string> got;
    for (const auto& a : split_command_line(runs)) got.push_back(text(a));
    std::vector<std::string> want;
    for (const auto& a : expected) want.push_back(text(a));
    EXPECT_EQ(got, want);
  }
}

TEST(BatchCommandLine, RefusesWhatCmdCannotCarry) {
  const std::string kRefused = "批处理文件的路径或参数含有 cmd.exe 无法原样传递的字符（%、回车、换行或 NUL）";
  struct Row {
    std::u16string script;
    std::vector<std::u16string> args;
    std::string error;
  };
  const std::vector<Row> rows = {
      {u"C:\\s\\t.cmd", {u"100%"}, kRefused},
      {u"C:\\s\\t.cmd", {u"ok", u"%PATH%"}, kRefused},
      {u"C:\\s\\t.cmd", {u"two\nlines"}, kRefused},
      {u"C:\\s\\t.cmd", {u"cr\r"}, kRefused},
      {u"C:\\s\\t.cmd", {std::u16string(u"nul\0x", 5)}, kRefused},
      {u"C:\\50%\\t.cmd", {u"update"}, kRefused},
      {u"C:\\s\\t\".cmd", {u"update"}, kRefused},
      {u"C:\\s\\t.cmd", {std::u16string(8200, u'a')}, "批处理文件的命令行超过 cmd.exe 能读的 8191 个字符"},
  };
  for (const auto& r : rows) {
    const auto line = batch_command_line(kCmd, r.script, r.args);
    ASSERT_FALSE(line) << text(*line);
    EXPECT_EQ(line.error(), r.error);
  }
  // The longest line cmd reads is taken.
  const std::u16string head = kPrefix + u"\"C:\\s\\t.cmd\" ";
  const auto longest = batch_command_line(kCmd, u"C:\\s\\t.cmd", {std::u16string(8191 - head.size() - 1, u'a')});
  ASSERT_TRUE(longest) << longest.error();
  EXPECT_EQ(longest->size(), 8191u);
}

}  // namespace
}  // namespace brx::platform
