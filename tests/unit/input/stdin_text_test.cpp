// Standard input read whole under a cap, and how a cap is named.
#include "input/stdin_text.hpp"

#include "input/caps.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace brx;

std::string outcome(std::string_view content, std::size_t cap) {
  const brx::test::ScratchFile f(content);
  if (f.get() == nullptr) return "no scratch file";
  auto r = input::read_stdin_text(cap, f.get());
  if (r) return "ok " + *r;
  if (auto* a = r.error().get<err::Args>()) return "args " + a->message;
  return "internal " + r.error().get<err::Internal>()->message;
}

TEST(StdinText, ReadWholeUnderItsCap) {
  EXPECT_EQ(outcome("abcd", 4), "ok abcd");
  EXPECT_EQ(outcome("", 0), "ok ");
  // Too much is the caller's doing; bytes that are not text are a read failure.
  EXPECT_EQ(outcome("abcde", 4), "args 读取 stdin 失败: 内容超过 4 字节上限");
  EXPECT_EQ(outcome("a\xff", 4), "internal 读取 stdin 失败: stream did not contain valid UTF-8");
}

// Text as Windows editors save it: a UTF-8 file may start with a byte-order mark,
// which is no part of the text, and a UTF-16 file is the user's to save again.
TEST(StdinText, ByteOrderMarks) {
  const std::string utf16 =
      "args 读取 stdin 失败: 内容是 UTF-16 编码，brx 只读 UTF-8；请另存为 UTF-8（有无 BOM 均可）后重试";
  const std::string not_utf8 = "internal 读取 stdin 失败: stream did not contain valid UTF-8";
  const std::string nul(1, '\0');
  struct Case {
    std::string in;
    std::size_t cap;
    std::string out;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF" "备注", 9, "ok 备注"},
      {"\xEF\xBB\xBF", 3, "ok "},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" "a", 7, "ok \xEF\xBB\xBF" "a"},
      {"a\xEF\xBB\xBF", 4, "ok a\xEF\xBB\xBF"},
      {" \xEF\xBB\xBF" "a", 5, "ok  \xEF\xBB\xBF" "a"},
      // The cap counts the bytes read, the mark among them.
      {"\xEF\xBB\xBF" "ab", 4, "args 读取 stdin 失败: 内容超过 4 字节上限"},
      {"\xFF\xFE" "a" + nul, 4, utf16},
      {"\xFE\xFF" + nul + "a", 4, utf16},
      {"\xFF\xFE", 2, utf16},
      {"\xFF\xFE" "a" + nul, 3, "args 读取 stdin 失败: 内容超过 3 字节上限"},
      // Only a mark at the start says UTF-16; other bytes that are not UTF-8 are a read failure.
      {"a\xFF\xFE", 3, not_utf8},
      {"\xEF\xBB\xBF\xFF\xFE", 5, not_utf8},
      {"\xFE\xFE", 2, not_utf8},
      {"\xEF\xBB", 2, not_utf8},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.in, c.cap), c.out) << testing::PrintToString(c.in);
}

TEST(StdinText, CapsAreNamedInTheirLargestWholeUnit) {
  EXPECT_EQ(caps::too_big_text(64 * caps::kMiB), "内容超过 64 MiB 上限");
  EXPECT_EQ(caps::too_big_text(4 * caps::kKiB), "内容超过 4 KiB 上限");
  EXPECT_EQ(caps::too_big_text(1536 * caps::kKiB), "内容超过 1536 KiB 上限");
  EXPECT_EQ(caps::too_big_text(1000), "内容超过 1000 字节上限");
}

}  // namespace
