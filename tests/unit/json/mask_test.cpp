#include "error/error_line.hpp"
#include "json/format.hpp"
#include "json/mask.hpp"
#include "json/print.hpp"
#include "json/writer.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <optional>
#include <random>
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
      // An excerpt cut off in the token: more than three characters of its beginning.
      {"cut mask-tes", "cut ***"},
      {"cut mask", "cut ***"},
      {"cut mas", "cut mas"},
      // Its beginning elsewhere than at the end shows while it is less than half the token.
      {"mask-test then more", "mask-test then more"},
      {"mask-test-01 then more", "*** then more"},
  };
  for (const auto& [text, out] : cases) EXPECT_EQ(masked_or_same(text), out) << text;
  EXPECT_FALSE(masked("nothing here"));
}

TEST(OutputMask, OverlapsAndShortSecrets) {
  mask_in_output("aaaaaaaaaa-overlap");
  // Occurrences that overlap are one covered stretch, masked once.
  mask_in_output("abababab-overlap-ab");
  EXPECT_EQ(masked_or_same("xabababab-overlap-abababab-overlap-aby"), "x***y");
  // Ten of its first characters overlap the whole and are more than half of it: one stretch.
  EXPECT_EQ(masked_or_same("aaaaaaaaaaa-overlap"), "***");
  // Too short to mask: would take every such run of letters out of the output.
  mask_in_output("T");
  mask_in_output("1234567");
  mask_in_output("中文七个字符串");
  EXPECT_FALSE(masked("T 1234567 中文七个字符串"));
  mask_in_output("中文八个字符的串");
  EXPECT_EQ(masked_or_same("是中文八个字符的串吗"), "是***吗");
}

// Every spelling a printed text can give the token: its bytes, JSON escapes of any of
// its characters (an answer echoed through another writer, excerpted as it came), and
// the reader's quoted form (a reading failure quoting the value it refused).
TEST(OutputMask, EverySpelling) {
  // A slash, a quote, a backslash, a two-byte, a three-byte and a four-byte character,
  // a C1 control and a Unicode space: each has escapes of its own.
  const std::string secret = "AbC/\"x\\\u00e9\u20ac\U0001F511\u0085\u3000-spell";
  mask_in_output(secret);
  mask_in_output("中文的八个字符串");
  const std::string ascii = nlohmann::json(secret).dump(-1, ' ', true);
  const std::string escaped = ascii.substr(1, ascii.size() - 2);
  const std::string slashed = R"(AbC\/\"x\\\u00e9\u20ac\ud83d\udd11\u0085\u3000-spell)";
  ASSERT_EQ(nlohmann::json::parse('"' + slashed + '"'), secret);
  const std::pair<std::string, std::string> cases[] = {
      {"raw " + secret + " end", "raw *** end"},
      {"escaped by a JSON writer: " + escaped, "escaped by a JSON writer: ***"},
      {"with \\/ and upper-case hex: " + std::string(R"(AbC\/\"x\\\u00E9\u20AC\uD83D\uDD11\u0085\u3000-spell)"),
       "with \\/ and upper-case hex: ***"},
      {"every character as \\u: " + std::string(R"(\u0041\u0062\u0043\u002f\u0022\u0078\u005c\u00e9\u20ac)"
                                              R"(\ud83d\udd11\u0085\u3000\u002d\u0073\u0070\u0065\u006c\u006c)"),
       "every character as \\u: ***"},
      {R"({"detail":")" + slashed + R"("})", R"({"detail":"***"})"},
      {"invalid type: " + brx::json::describe_string(secret) + ", expected u64", R"(invalid type: string "***", expected u64)"},
      // A backslash that begins no escape stands for itself.
      {R"(AbC\/\"x\)" "\u00e9" R"(\u20ac\ud83d\udd11\u0085\u3000-spell)", "***"},
      // An excerpt's end inside the token, in either spelling: at most three characters show.
      {"cut AbC/", "cut ***"},
      {"cut AbC", "cut AbC"},
      {R"(cut AbC\/\"x\\\u00)", "cut ***"},
      {R"(cut AbC\/)", "cut ***"},
      {R"(cut AbC\)", R"(cut AbC\)"},
      {"cut 中文的八", "cut ***"},
      {"cut 中文的", "cut 中文的"},
      {R"(cut \u4e2d\u6587\u7684\u516b)", "cut ***"},
      {R"(cut \u4e2d\u6587\u7684\u51)", R"(cut \u4e2d\u6587\u7684\u51)"},
  };
  for (const auto& [text, out] : cases) EXPECT_EQ(masked_or_same(text), out) << text;
}

// A server that echoes the token cut short, wherever in its text: a run of the token's
// first characters, at least half of them (rounded up) and at least eight, is masked as
// the whole token is.
TEST(OutputMask, ARunOfTheFirstCharacters) {
  mask_in_output("tok_SECRET_abcdef123456789");  // 26 characters: runs of 13
  mask_in_output("odd-key-123456789");           // 17 characters: runs of 9
  mask_in_output("short-key-12");                // 12 characters: runs of 8, the floor
  mask_in_output("xyxyxyxyxyxy-overlapping");    // 24 characters: runs of 12, overlapping themselves
  mask_in_output("sk/live\"中文-0123456789");    // 21 characters: runs of 11
  mask_in_output("一二三四五六七八九十甲乙丙丁戊己");  // 16 characters: runs of 8
  const std::pair<std::string, std::string> cases[] = {
      {"invalid key tok_SECRET_abcdef1234567… for this account", "invalid key ***… for this account"},
      {"key tok_SECRET_ab is cut", "key *** is cut"},
      {"key tok_SECRET_a is cut", "key tok_SECRET_a is cut"},
      {"seen odd-key-1 here", "seen *** here"},
      {"seen odd-key- here", "seen odd-key- here"},
      {"a short-ke here", "a *** here"},
      {"a short-k here", "a short-k here"},
      // Adjacent runs, and a run that goes on into the whole token, are one stretch; a
      // character between two runs stays.
      {"tok_SECRET_abtok_SECRET_ab!", "***!"},
      {"tok_SECRET_abctok_SECRET_abcdef123456789 end", "*** end"},
      {"tok_SECRET_ab tok_SECRET_abcd", "*** ***"},
      // Runs that overlap each other or the whole token.
      {"xyxyxyxyxyxyxy-overlapping", "***"},
      {"xyxyxyxyxyxyxyxyxy end", "*** end"},
      {"xyxyxyxyxyx end", "xyxyxyxyxyx end"},
      // Spelt with escapes, as an echoed answer may hold it.
      {R"({"detail":"sk\/live\"\u4e2d\u6587-01 rejected"})", R"({"detail":"*** rejected"})"},
      {R"(sk\/live\"\u4E2D\u6587- rejected)", "*** rejected"},
      {R"(sk\/live\"\u4e2d\u6587 rejected)", R"(sk\/live\"\u4e2d\u6587 rejected)"},
      // Behind a backslash that reads as an escape, found as its bytes.
      {R"(dir C:\tok_SECRET_abcd\x)", R"(dir C:***\x)"},
      // Eight whole characters, followed by one that begins with the same bytes as the
      // token's ninth: the mask ends where the characters do.
      {"一二三四五六七八乀 end", "***乀 end"},
      {"一二三四五六七 end", "一二三四五六七 end"},
  };
  for (const auto& [text, out] : cases) EXPECT_EQ(masked_or_same(text), out) << text;
}

// Texts put together at random from pieces of the token: whatever the masker makes of
// them holds no run of its first half and nothing more to mask.
TEST(OutputMask, NoRunOfTheFirstHalfIsLeft) {
  for (const std::string token : {"tok_RANDOM_abcdef123456789", "abaabaabab-aba-abaabaab"}) {
    mask_in_output(token);
    const std::string half = token.substr(0, (token.size() + 1) / 2);
    std::mt19937 random(20240611);
    const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (int i = 0; i < 5000; ++i) {
      std::string text;
      for (std::size_t pieces = 1 + below(8); pieces > 0; --pieces) {
        switch (below(4)) {
          case 0: text += token.substr(0, below(token.size() + 1)); break;
          case 1: text += token.substr(below(token.size()), 1 + below(4)); break;
          case 2: text += half; break;
          default: text += std::array<std::string, 4>{" ", "*", "\\", "é"}[below(4)]; break;
        }
      }
      const std::string out = masked_or_same(text);
      EXPECT_EQ(out.find(half), std::string::npos) << text << " -> " << out;
      EXPECT_FALSE(masked(out)) << text << " -> " << out;
    }
  }
}

// Masking around a secret that holds the mask itself can put it together again, as
// often as the text nests it: the result holds it nowhere.
TEST(OutputMask, ASecretHoldingTheMask) {
  mask_in_output("ab***cd-star");
  mask_in_output("*edge-of-star");
  mask_in_output("a/b***slashed");
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "ab";
  deep += "***";
  for (int i = 0; i < 1000; ++i) deep += "cd-star";
  const std::pair<std::string, std::string> cases[] = {
      {"abab***cd-starcd-star", "***"},
      {"x " + deep + " y", "x *** y"},
      // The mask's last asterisk begins the secret again.
      {"*edge-of-staredge-of-star", "*****"},
      // Spelt with escapes, the same.
      {R"(a\/ba\/b***slashedslashed)", "***"},
      // The end of a text holding four characters of the secret, of them two of the mask.
      {"x ab**", "x ***"},
  };
  for (const auto& [text, out] : cases) EXPECT_EQ(masked_or_same(text), out) << text.substr(0, 40);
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
  const brx::test::ScratchFile stream;
  ASSERT_NE(stream.get(), nullptr);
  (void)brx::json::write_document(stream.get(), false,
                                  [&](brx::json::JsonWriter& w) { brx::write_error_report(w, report); });
  EXPECT_EQ(stream.text(),
            R"({"error":{"kind":"internal","action":"internal","message":"m ***","code":"***",)"
            R"("remediation":{"***":["***\"q"]}}})"
            "\n");
  EXPECT_NE(brx::render_error_line(report).find(secret), std::string::npos);
  EXPECT_EQ(brx::json::to_compact(brx::json::Value(secret)), "\"" + secret + "\"");
}

}  // namespace
