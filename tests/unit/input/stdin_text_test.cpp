// Standard input read whole under a cap, and how a cap is named.
#include "input/stdin_text.hpp"

#include "input/caps.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace brx;

std::string outcome(std::string_view content, std::size_t cap) {
  std::FILE* f = std::tmpfile();
  std::fwrite(content.data(), 1, content.size(), f);
  std::rewind(f);
  auto r = input::read_stdin_text(cap, f);
  std::fclose(f);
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

TEST(StdinText, CapsAreNamedInTheirLargestWholeUnit) {
  EXPECT_EQ(caps::too_big_text(64 * caps::kMiB), "内容超过 64 MiB 上限");
  EXPECT_EQ(caps::too_big_text(4 * caps::kKiB), "内容超过 4 KiB 上限");
  EXPECT_EQ(caps::too_big_text(1536 * caps::kKiB), "内容超过 1536 KiB 上限");
  EXPECT_EQ(caps::too_big_text(1000), "内容超过 1000 字节上限");
}

}  // namespace
