// A package manager's output read in the code page it was written in: GBK bytes (code page
// 936, a Chinese system's), as Windows PowerShell writes them in the console's output code
// page and Python in the system's ANSI one; the console's, when there is one, and else the
// system locale's, never the UTF-8 our own manifest gives us.
#include "unit/platform/windows/pseudo_console.hpp"

#include "platform/output_text.hpp"
#include "platform/windows/code_page.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace brx::platform {
namespace {

// "中文" in GBK, and in UTF-8.
const std::string kGbk = "\xD6\xD0\xCE\xC4";
const std::string kChinese = "\xE4\xB8\xAD\xE6\x96\x87";
const std::string kReplaced = "\xEF\xBF\xBD";

TEST(WindowsOutputText, OutputThatIsNoUtf8ReadsInTheCodePageAndOnlyWhatDoesNotIsReplaced) {
  const struct {
    const char* name;
    std::string bytes;
    UINT code_page;
    bool cut;
    std::string text;
  } rows[] = {
      {"GBK", "Error: " + kGbk + " C:\\Users\\" + kGbk + "\r\n", 936, false,
       "Error: " + kChinese + " C:\\Users\\" + kChinese + "\r\n"},
      {"UTF-8 is left as it is", kChinese + "\n", 936, false, kChinese + "\n"},
      {"ASCII", "plain\n", 936, false, "plain\n"},
      // A lead byte without its second byte, at a line's end and before a blank: the blank,
      // and every other line, still read.
      {"what does not read", kGbk + "\xD6\n" + "\x81 x\n" + kGbk, 936, false,
       kChinese + kReplaced + "\n" + kReplaced + " x\n" + kChinese},
      // Only the tail was kept, from inside a character: its first line does not decide.
      {"UTF-8 cut inside a character", "\xB8\xAD line\n" + kChinese + "\n", 936, true,
       "\xB8\xAD line\n" + kChinese + "\n"},
      {"GBK cut inside a character", "\xD0 line\n" + kGbk + "\n", 936, true, kReplaced + " line\n" + kChinese + "\n"},
      {"the cut of UTF-8, not cut", "\xB8\xAD line\nok\n", 936, false, "\xE8\x85\x91 line\nok\n"},
      {"no code page known", kGbk, 0, false, kGbk},
      {"UTF-8's own", kGbk, CP_UTF8, false, kGbk},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(win::text_in_code_page(row.bytes, row.code_page, row.cut), row.text);
  }
}

// Without a console (ctest gives the tests pipes) the system locale's ANSI code page, told
// by another call than the one brx makes.
TEST(WindowsOutputText, WithoutAConsoleTheSystemsAnsiCodePageReads) {
  ASSERT_EQ(::GetConsoleOutputCP(), 0u) << "the test has a console";
  DWORD ansi = 0;
  ASSERT_NE(::GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                             reinterpret_cast<wchar_t*>(&ansi), sizeof ansi / sizeof(wchar_t)),
            0);
  EXPECT_EQ(win::output_code_page(), ansi);
  EXPECT_NE(::GetACP(), ansi) << "the manifest's UTF-8 is the system's own";
  EXPECT_EQ(output_text(kGbk, false), win::text_in_code_page(kGbk, ansi, false));
}

const bool g_console_child = brx_test::serve_console_scenarios({
    {"output-text-console",
     [] {
       ::SetConsoleOutputCP(936);
       brx_test::write_result(std::to_string(win::output_code_page()) + " " + output_text(kGbk, false));
       return 0;
     }},
});

// With a console, the one the programs we start share: its output code page.
TEST(WindowsOutputTextConsoleTest, WithAConsoleItsOutputCodePageReads) {
  const auto run = brx_test::run_in_console("output-text-console");
  ASSERT_EQ(run.exit_code, 0u) << run.result;
  EXPECT_EQ(run.result, "936 " + kChinese);
}

}  // namespace
}  // namespace brx::platform
