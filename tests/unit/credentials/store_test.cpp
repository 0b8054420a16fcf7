/*
 * Exercises the credentials store: how file text becomes a store or an exact Internal failure,
 * that no failure message leaks token text, the name rule for identities and accounts, identity
 * insertion and listing, and reading a token from standard input. Load results are compared as
 * single strings through outcome, which renders a loaded store as JSON or a failure as its
 * message. The standard-input tests write a file under the test environment root and swap it in
 * for the length of one block.
 */
#include "credentials/store.hpp"

#include "json/writer.hpp"
#include "support/stdin_from.hpp"
#include "support/test_env.hpp"
#include "unit/credentials/stores.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace brx;
using namespace brx::credentials;

using testcredentials::outcome;
using testcredentials::two_identities;

// One row of a loading table: the credentials file text and either the loaded store's JSON
// rendering or the exact failure text.
struct LoadCase {
  const char* text;
  const char* expected;
};

// File contents against the store they load as, or the exact failure.
TEST(CredentialsLoading, Table) {
  // The successful rows show what loading normalises: blank text gives an empty version-1 store, a
  // bare token (even "[1,2]") is trimmed and stored under a "default" identity, unknown fields are
  // dropped, an active name need not match any identity, identities come out sorted by name, and
  // {"allow":null} reads as "allow". The version is read as u8, so 300 fails to parse while 0 and
  // 2 parse and are then refused as unsupported.
  const LoadCase cases[] = {
      {"", R"({"version":1,"active":null,"identities":{}})"},
      {" \n\t ", R"({"version":1,"active":null,"identities":{}})"},
      // The older form: one bare token.
      {"  sk-abc \n", R"({"version":1,"active":"default","identities":{"default":{"account":"default","token":"sk-abc","writePolicy":"allow"}}})"},
      {"[1,2]", R"({"version":1,"active":"default","identities":{"default":{"account":"default","token":"[1,2]","writePolicy":"allow"}}})"},
      // A byte-order mark is dropped before anything else is looked at.
      {"\xEF\xBB\xBF{\"version\":1,\"identities\":{}}", R"({"version":1,"active":null,"identities":{}})"},
      {R"({"version":1,"identities":{}})", R"({"version":1,"active":null,"identities":{}})"},
      {R"({"version":1,"active":"ghost","identities":{}})", R"({"version":1,"active":"ghost","identities":{}})"},
      {R"({"version":1,"active":null,"identities":{},"extra":[1]})", R"({"version":1,"active":null,"identities":{}})"},
      {R"({"version":1,"active":"b","identities":{"b":{"account":"acc","token":"t2","writePolicy":"deny"},"a":{"account":"a","token":"t1","writePolicy":{"allow":null}}}})",
       R"({"version":1,"active":"b","identities":{"a":{"account":"a","token":"t1","writePolicy":"allow"},"b":{"account":"acc","token":"t2","writePolicy":"deny"}}})"},
      {"tok\xFF", "Internal 读取 credentials 失败: stream did not contain valid UTF-8"},
      {"{}", "Internal credentials JSON 无法解析: missing field `version` at line 1 column 2"},
      {R"({"version":1.0,"identities":{}})",
       "Internal credentials JSON 无法解析: invalid type: floating point `1.0`, expected u8 at line 1 column 14"},
      {R"({"version":300,"identities":{}})",
       "Internal credentials JSON 无法解析: invalid value: integer `300`, expected u8 at line 1 column 14"},
      {R"({"version":1,"version":1,"identities":{}})",
       "Internal credentials JSON 无法解析: duplicate field `version` at line 1 column 22"},
      {R"({"version":1,"identities":{}} x)", "Internal credentials JSON 无法解析: trailing characters at line 1 column 31"},
      {R"({"version":1,"identities":{"a":{"account":"a","token":"t","writePolicy":"write"}}})",
       "Internal credentials JSON 无法解析: unknown variant, expected `deny` or `allow` at line 1 column 79"},
      {R"({"version":1,"identities":{"a":{"account":"a","token":"t"}}})",
       "Internal credentials JSON 无法解析: missing field `writePolicy` at line 1 column 58"},
      {R"({"version":2,"identities":{}})", "Internal 不支持的 credentials 版本 2"},
      {R"({"version":0,"identities":{}})", "Internal 不支持的 credentials 版本 0"},
      {R"({"version":1,"identities":{"Work":{"account":"a","token":"t","writePolicy":"allow"}}})",
       "Internal credentials identity 非法: identity 只接受小写字母开头、其后为小写字母/数字/._- 的 1～64 字符名称"},
      {R"({"version":1,"identities":{"work":{"account":"9a","token":"t","writePolicy":"allow"}}})",
       "Internal credentials account 非法: account 只接受小写字母开头、其后为小写字母/数字/._- 的 1～64 字符名称"},
      {R"({"version":1,"identities":{"work":{"account":"a","token":" \n ","writePolicy":"allow"}}})",
       "Internal credentials 身份 \"work\" 的 token 为空"},
      // Identities are checked in ascending name order: the earlier one is named.
      {R"({"version":1,"identities":{"zed":{"account":"Bad","token":"t","writePolicy":"allow"},"abc":{"account":"a","token":"","writePolicy":"allow"}}})",
       "Internal credentials 身份 \"abc\" 的 token 为空"},
  };
  // outcome flattens both kinds of result into one string, so a single comparison covers success
  // and failure rows; the input text is attached to name the failing row.
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(read_credentials_text(c.text)), c.expected) << c.text;
  }
}

// A reading failure never shows a token, wherever it was written.
TEST(CredentialsLoading, FailureTextLeavesValuesThatMayBeTokensOut) {
  // Each row puts a token-like value where the schema wants another type or variant; the expected
  // text names only the types involved, never the value.
  const LoadCase cases[] = {
      {R"({"version":1,"identities":{"a":"sk-secret-1"}})",
       "Internal credentials JSON 无法解析: invalid type: string, expected struct StoredIdentity at line 1 column 44"},
      {R"({"version":1,"identities":{"a":{"account":"a","token":12345678,"writePolicy":"allow"}}})",
       "Internal credentials JSON 无法解析: invalid type: integer, expected a string at line 1 column 62"},
      {R"({"version":"sk-\"secret","identities":{}})",
       "Internal credentials JSON 无法解析: invalid type: string, expected u8 at line 1 column 24"},
      {R"({"version":1,"identities":"sk-secret-2"})",
       "Internal credentials JSON 无法解析: invalid type: string, expected a map at line 1 column 39"},
      // Values shifted by one: the token stands where the write policy was meant.
      {R"({"version":1,"identities":{"a":{"account":"a","writePolicy":"sk-secret-3","token":"allow"}}})",
       "Internal credentials JSON 无法解析: unknown variant, expected `deny` or `allow` at line 1 column 73"},
      {R"({"version":1,"identities":{"a":{"account":"a","token":"t","writePolicy":{"sk-secret-4":null}}}})",
       "Internal credentials JSON 无法解析: unknown variant, expected `deny` or `allow` at line 1 column 86"},
      {R"({"version":1,"identities":{"a":["a","t","sk-`, expected `secret-5"]}})",
       "Internal credentials JSON 无法解析: unknown variant, expected `deny` or `allow` at line 1 column 66"},
  };
  for (const auto& c : cases) {
    const std::string got = outcome(read_credentials_text(c.text));
    EXPECT_EQ(got, c.expected) << c.text;
    // Beyond the exact text, the planted values are checked absent, so a message that starts
    // quoting values fails here as well.
    EXPECT_EQ(got.find("secret"), std::string::npos);
    EXPECT_EQ(got.find("12345678"), std::string::npos);
  }
}

// Generated tokens, with the characters that could end a quoted value early
// (quotes, backquotes, backslashes, the reader's own separators), in every value
// position of both forms of an identity: a failure never shows any part of one.
TEST(CredentialsLoading, NoFailureTextHoldsAnyPartOfAToken) {
  // Each template marks one value slot with @, covering the object and array forms of an identity,
  // map keys, the active name, and extra or missing array items.
  const std::vector<std::string> positions = {
      R"({"version":@,"identities":{}})",
      R"({"version":1,"active":@,"identities":{"a":{"account":"a","token":"","writePolicy":"allow"}}})",
      R"({"version":1,"identities":@})",
      R"({"version":1,"identities":{"a":@}})",
      R"({"version":1,"identities":{@:{"account":"a","token":"t","writePolicy":"allow"}}})",
      R"({"version":1,"identities":{"a":{"account":@,"token":"t","writePolicy":"allow"}}})",
      R"({"version":1,"identities":{"a":{"account":"a","token":[@],"writePolicy":"allow"}}})",
      R"({"version":1,"identities":{"a":{"account":"a","token":"t","writePolicy":@}}})",
      R"({"version":1,"identities":{"a":{"account":"a","token":"t","writePolicy":{@:null}}}})",
      R"({"version":1,"identities":{"a":["a","t",@]}})",
      R"({"version":1,"identities":{"a":[@,"t","allow"]}})",
      R"({"version":1,"identities":{"a":["a",@]}})",
      R"({"version":1,"identities":{"a":["a","t","allow",@]}})",
  };
  // Pieces include quotes, backquotes, backslashes, brackets, separators and multibyte characters,
  // so a message that cuts a quoted value short at any of them would still show part of the token.
  const std::vector<std::string> pieces = {"a", "Z", "0", "-", ".", "`", "\"", "'", "\\", "{", "]", ":", ", ", "\t", "é", "中"};
  // A fixed seed gives the same forty tokens on every run, so any failure reproduces.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 40; ++round) {
    std::string core;
    // The core is 12 letters drawn from a 16-letter alphabet; only the core is searched for later,
    // since single pieces such as ":" or "a" occur in ordinary message text.
    for (int i = 0; i < 12; ++i) core += "QWERTYUIOPASDFGH"[rng() % 16];
    std::string token = "tok-" + core;
    // Up to nine pieces (rng() % 10 gives 0 to 9) are each put in front of or behind the token at
    // random.
    const std::size_t extra = rng() % 10;
    for (std::size_t i = 0; i < extra; ++i) {
      const std::string& piece = pieces[rng() % pieces.size()];
      token = rng() % 2 == 0 ? piece + token : token + piece;
    }
    // On average one token in three ends with text shaped like the reader's own variant message,
    // so trimming a message at that wording would not hide the token.
    if (rng() % 3 == 0) token += "`, expected `deny`";
    // JSON-quoting makes the placed value a well-formed JSON string wherever it lands.
    const std::string quoted = json::to_compact(json::Value(token));
    for (const auto& position : positions) {
      std::string text = position;
      // Replaces every @ in the template, though each template holds one.
      for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, quoted);
      const auto r = read_credentials_text(text);
      if (r) continue;  // a token may be a fine value where it landed, such as the active name
      const std::string message = r.error().get<err::Internal>()->message;
      // Every 4-character window of the core must be absent; a 12-character core has 9 windows,
      // e.g. QWERTYUIOPAS gives QWER, WERT, up to OPAS.
      for (std::size_t i = 0; i + 4 <= core.size(); ++i) {
        ASSERT_EQ(message.find(core.substr(i, 4)), std::string::npos) << text << "\n" << message;
      }
    }
  }
}

TEST(Names, Rule) {
  // 64 characters, the longest accepted; one more character makes 65 and is refused below.
  const std::string longest = "a" + std::string(63, 'b');
  for (const std::string& ok : {std::string("a"), std::string("a0.b_c-d9"), longest}) {
    EXPECT_TRUE(validate_name(ok, "identity")) << ok;
  }
  // Refused: empty, a digit or dash first, an uppercase letter, a space, 65 characters, and a
  // non-ASCII letter.
  for (const std::string& bad : {std::string(""), std::string("0abc"), std::string("-abc"), std::string("aBc"),
                                std::string("a b"), longest + "c", std::string("é")}) {
    // The second argument names the field in the message, as the expected text starting with
    // "account" shows.
    auto r = validate_name(bad, "account");
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().get<err::Args>()->message, "account 只接受小写字母开头、其后为小写字母/数字/._- 的 1～64 字符名称");
  }
}

TEST(Identities, InsertReplacesAndReturnsThePrevious) {
  CredentialStore s;
  // Inserting a new name yields no previous identity.
  EXPECT_FALSE(insert_identity(s, "w", StoredIdentity{"a", "t1", WritePolicy::allow}));
  // Inserting over an existing name replaces it and hands back the old identity, here the one with
  // token t1.
  auto old = insert_identity(s, "w", StoredIdentity{"b", "t2", WritePolicy::deny});
  ASSERT_TRUE(old);
  EXPECT_EQ(old->token, "t1");
  EXPECT_EQ(s.identities.at("w").token, "t2");
}

TEST(Identities, RowsInNameOrderAndTheViewWithoutToken) {
  // two_identities inserts zeta before alpha, so the row order below comes from the walk, not from
  // insertion.
  CredentialStore s = two_identities();
  s.active = "zeta";
  // Rows are pulled one by one until next_identity_row returns empty.
  IdentityWalk walk(s);
  std::vector<IdentityRow> rows;
  while (auto row = next_identity_row(walk)) rows.push_back(std::move(*row));
  ASSERT_EQ(rows.size(), 2u);
  // A row carries name, account, write policy and an active flag taken from s.active, with no
  // token.
  EXPECT_EQ(rows[0], (IdentityRow{"alpha", "aacc", WritePolicy::allow, false}));
  EXPECT_EQ(rows[1], (IdentityRow{"zeta", "zacc", WritePolicy::deny, true}));
  // The view's keys come out in byte order without the token; identity_view accepts a borrowed row
  // and a moved one alike.
  EXPECT_EQ(json::to_compact(identity_view(rows[1])), R"({"account":"zacc","active":true,"name":"zeta","writePolicy":"deny"})");
  EXPECT_EQ(json::to_compact(identity_view(std::move(rows[0]))),
            R"({"account":"aacc","active":false,"name":"alpha","writePolicy":"allow"})");
  // An unknown name gives no row.
  EXPECT_FALSE(identity_row(s, "nobody"));
  // opt_str_eq treats two empty optionals as equal and an empty one against a value as unequal.
  EXPECT_TRUE(opt_str_eq(std::nullopt, std::nullopt));
  EXPECT_FALSE(opt_str_eq(std::string("a"), std::nullopt));
}

// Standard input replaced by a file for the length of one call.
class StdinFrom {
 public:
  // The file is written in the member initialiser, so it exists with its content before swap_ is
  // built from its path.
  StdinFrom(const std::filesystem::path& dir, std::string_view content) : swap_(write(dir / "stdin", content)) {}

 private:
  static std::filesystem::path write(const std::filesystem::path& p, std::string_view content) {
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  test::StandardInputFrom swap_;
};

TEST(TokenFromStdin, TrimmedOrRefused) {
  test::TestEnv env;
  {
    // Leading spaces and a trailing CR LF are both trimmed.
    StdinFrom in(env.root(), "  sk-tok \r\n");
    auto t = read_token_from_stdin();
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, "sk-tok");
  }
  {
    // Whitespace alone counts as no token and is an argument error.
    StdinFrom in(env.root(), " \n\t\n");
    auto t = read_token_from_stdin();
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().get<err::Args>()->message, "stdin 为空，未提供 token");
  }
  {
    // A lone UTF-8 lead byte makes the read fail as Internal, not as an argument error.
    StdinFrom in(env.root(), "\xC3");
    auto t = read_token_from_stdin();
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().get<err::Internal>()->message, "读取 stdin 失败: stream did not contain valid UTF-8");
  }
}

}  // namespace

