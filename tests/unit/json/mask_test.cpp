#include "error/error_line.hpp"
#include "json/mask.hpp"
#include "json/print.hpp"
#include "json/writer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace {

using brx::json::masked;
using brx::json::mask_in_output;

// Secrets are registered for the whole process, so each test uses its own, in no other text.
std::string masked_or_same(const std::string& text) { return masked(text).value_or(text); }

TEST(OutputMask, Occurrences) {
  mask_in_output("mask-test-0123456789");
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"mask-test-0123456789", "***"},
      {"Bearer mask-test-0123456789.", "Bearer ***."},
      {"mask-test-0123456789mask-test-0123456789 x mask-test-0123456789", "*** x ***"},
      // An excerpt cut off in the token: eight characters of its beginning or more.
      {"cut mask-tes", "cut ***"},
      {"cut mask-te", "cut mask-te"},
      // Its beginning elsewhere than at the end is no excerpt.
      {"mask-test-01 then more", "mask-test-01 then more"},
  };
  for (const auto& [text, out] : cases) EXPECT_EQ(masked_or_same(text), out) << text;
  EXPECT_FALSE(masked("nothing here"));
}

TEST(OutputMask, OverlapsAndShortSecrets) {
  mask_in_output("aaaaaaaaaa-overlap");
  // Occurrences that overlap are one covered stretch, masked once.
  mask_in_output("abababab-overlap-ab");
  EXPECT_EQ(masked_or_same("xabababab-overlap-abababab-overlap-aby"), "x***y");
  EXPECT_EQ(masked_or_same("aaaaaaaaaaa-overlap"), "a***");
  // Too short to mask: would take every such run of letters out of the output.
  mask_in_output("T");
  mask_in_output("1234567");
  mask_in_output("中文七个字符串");
  EXPECT_FALSE(masked("T 1234567 中文七个字符串"));
  mask_in_output("中文八个字符的串");
  EXPECT_EQ(masked_or_same("是中文八个字符的串吗"), "是***吗");
}

// Masking around a secret that holds the mask itself can put it together again.
TEST(OutputMask, ASecretHoldingTheMask) {
  mask_in_output("ab***cd-star");
  EXPECT_EQ(masked_or_same("abab***cd-starcd-star"), "***");
}

// The error line, keys and remediation included; written to a string (the
// credentials file, request bodies), the same text stays as it is.
TEST(OutputMask, EveryMemberOfTheErrorLineButOnlyInTheOutput) {
  const std::string secret = "line-secret-abcdef";
  mask_in_output(secret);
  brx::ErrorReport report;
  report.message = "m " + secret;
  report.code = secret;
  report.remediation = brx::json::Value::object({{secret, brx::json::Value::array({secret + "\"q"})}});
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  brx::json::write_document(stream, false, [&](brx::json::JsonWriter& w) { brx::write_error_report(w, report); });
  std::rewind(stream);
  char buf[512] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, stream);
  std::fclose(stream);
  EXPECT_EQ(std::string(buf, n),
            R"({"error":{"kind":"internal","action":"internal","message":"m ***","code":"***",)"
            R"("remediation":{"***":["***\"q"]}}})"
            "\n");
  EXPECT_NE(brx::render_error_line(report).find(secret), std::string::npos);
  EXPECT_EQ(brx::json::to_compact(brx::json::Value(secret)), "\"" + secret + "\"");
}

}  // namespace
