// A package manager's output read line by line in the code page it was written in: GBK
// bytes (code page 936, a Chinese system's), as Windows PowerShell writes them in the
// console's output code page and Python in the system's ANSI one; the console's, when there
// is one, and else the system locale's OEM one, never the UTF-8 our own manifest gives us.
#include "unit/platform/windows/pseudo_console.hpp"

#include "platform/output_text.hpp"
#include "platform/windows/code_page.hpp"
#include "support/files.hpp"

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
      // Only the tail was kept, from inside a character: what is left of it goes.
      {"UTF-8 cut inside a character", "\xB8\xAD line\n" + kChinese + "\n", 936, true, " line\n" + kChinese + "\n"},
      {"GBK cut inside a character", "\xD0 line\n" + kGbk + "\n", 936, true, kReplaced + " line\n" + kChinese + "\n"},
      {"the cut of UTF-8, not cut", "\xB8\xAD line\nok\n", 936, false, "\xE8\x85\x91 line\nok\n"},
      // Each line alone: a UTF-8 line (a program's own words, or what it passes on) stays.
      {"a UTF-8 line, then GBK", kChinese + " C:\\\r\n" + kGbk + "\r\n", 936, false,
       kChinese + " C:\\\r\n" + kChinese + "\r\n"},
      {"no code page known", kGbk, 0, false, kGbk},
      {"UTF-8's own", kGbk, CP_UTF8, false, kGbk},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(win::text_in_code_page(row.bytes, row.code_page, row.cut), row.text);
  }
}

// The tail of one long UTF-8 line, kept from inside a character, in every code page: the
// line is UTF-8 once what is left of that character goes, ASCII and all.
TEST(WindowsOutputText, ATailCutInsideALongUtf8LineReadsAsUtf8) {
  const std::string e_acute = "\xC3\xA9";
  const struct {
    const char* name;
    std::string unit;
    std::size_t left;  // bytes of the unit left at the cut
    UINT code_page;
  } rows[] = {
      {"中, cut after its first byte", kChinese.substr(0, 3), 2, 936},
      {"中, cut after its second byte", kChinese.substr(0, 3), 1, 936},
      {"é in 1252", e_acute, 1, 1252},
      {"é in 936", e_acute, 1, 936},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string whole = brx::test::repeat(row.unit, 20000) + "END!\n";
    const std::string tail = row.unit.substr(row.unit.size() - row.left) + whole;
    EXPECT_EQ(win::text_in_code_page(tail, row.code_page, true), whole);
  }
}

// Each writer's code page: a console's output code page is the one Windows PowerShell
// writes in, the OEM one without a console; Python writes in the ANSI one whatever the
// console's (850 against 1252 on a Western system: "Jos\xE9" is "José" in the second).
TEST(WindowsOutputText, EachWriterHasItsCodePage) {
  const win::CodePages western{850, 850, 1252};
  const win::CodePages no_console{0, 850, 1252};
  EXPECT_EQ(win::writer_code_page(WriterText::Locale, western), 1252u);
  EXPECT_EQ(win::writer_code_page(WriterText::Console, western), 850u);
  EXPECT_EQ(win::writer_code_page(WriterText::Console, no_console), 850u);
  EXPECT_EQ(win::writer_code_page(WriterText::Console, {936, 850, 1252}), 936u);
  EXPECT_EQ(win::writer_code_page(WriterText::Utf8, western), static_cast<UINT>(CP_UTF8));
  EXPECT_EQ(win::text_in_code_page("Jos\xE9\n", 1252, false), "Jos\xC3\xA9\n");
  EXPECT_EQ(win::text_in_code_page("Jos\x82\n", 850, false), "Jos\xC3\xA9\n");
}

// Without a console (ctest gives the tests pipes) the system locale's code pages, told by
// another call than the one brx makes: the OEM one for a console's writer, the ANSI one
// for the locale's.
TEST(WindowsOutputText, WithoutAConsoleTheSystemsCodePagesRead) {
  ASSERT_EQ(::GetConsoleOutputCP(), 0u) << "the test has a console";
  const auto system_page = [](LCTYPE kind) {
    DWORD page = 0;
    EXPECT_NE(::GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, kind | LOCALE_RETURN_NUMBER, reinterpret_cast<wchar_t*>(&page),
                               sizeof page / sizeof(wchar_t)),
              0);
    return static_cast<UINT>(page);
  };
  const UINT ansi = system_page(LOCALE_IDEFAULTANSICODEPAGE);
  const UINT oem = system_page(LOCALE_IDEFAULTCODEPAGE);
  const win::CodePages pages = win::system_code_pages();
  EXPECT_EQ(pages.console, 0u);
  EXPECT_EQ(pages.ansi, ansi);
  EXPECT_EQ(pages.oem, oem);
  EXPECT_NE(::GetACP(), ansi) << "the manifest's UTF-8 is the system's own";
  ASSERT_NE(oem, ansi) << "the system's OEM and ANSI code pages are one";
  const std::string bytes = "Jos\xE9 \x82\n";
  EXPECT_EQ(output_text(bytes, false, WriterText::Locale), win::text_in_code_page(bytes, ansi, false));
  EXPECT_EQ(output_text(bytes, false, WriterText::Console), win::text_in_code_page(bytes, oem, false));
  EXPECT_NE(output_text(bytes, false, WriterText::Console), output_text(bytes, false, WriterText::Locale));
  EXPECT_EQ(output_text(bytes, false, WriterText::Utf8), bytes);
}

const bool g_console_child = brx_test::serve_console_scenarios({
    {"output-text-console",
     [] {
       ::SetConsoleOutputCP(936);
       brx_test::write_result(std::to_string(win::system_code_pages().console) + " " +
                              output_text(kGbk, false, WriterText::Console));
       return 0;
     }},
    {"output-text-console-western",
     [] {
       ::SetConsoleOutputCP(850);
       brx_test::write_result(output_text("Jos\xE9\n", false, WriterText::Locale) + "|" +
                              output_text("Jos\xE9\n", false, WriterText::Console));
       return 0;
     }},
});

// With a console, the one the programs we start share: its output code page.
TEST(WindowsOutputTextConsoleTest, WithAConsoleItsOutputCodePageReads) {
  const auto run = brx_test::run_in_console("output-text-console");
  ASSERT_EQ(run.exit_code, 0u) << run.result;
  EXPECT_EQ(run.result, "936 " + kChinese);
}

// A writer in the ANSI code page writes in it at a console too: at a console at 850 on a
// system whose ANSI code page is 1252 (the tests' locale), "Jos\xE9" is "José" from it and
// "JosÚ" from the console's writer.
TEST(WindowsOutputTextConsoleTest, AtAConsoleTheAnsiWriterStillReadsInTheAnsiCodePage) {
  const auto run = brx_test::run_in_console("output-text-console-western");
  ASSERT_EQ(run.exit_code, 0u) << run.result;
  EXPECT_EQ(run.result, "Jos\xC3\xA9\n|Jos\xC3\x9A\n");
}

}  // namespace
}  // namespace brx::platform
