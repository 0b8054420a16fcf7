// The client every command builds from the environment and the credentials file. POSIX only:
// the file has to be in a data folder of the test's own, and on Windows no one process can be
// given a LocalAppData of its own (support/test_env.hpp).
#include "client/api_client.hpp"
#include "client/exchange.hpp"
#include "unit/client/describe.hpp"
#include "support/fake_platform.hpp"
#include "support/test_env.hpp"

#include <gtest/gtest.h>

namespace {

using namespace brx;
using namespace brx::client;
using brx::testclient::describe;

// Two identities: work denies writes and alpha allows them. store_text replaces ACTIVE with raw
// JSON text, so a case can give a quoted name, null or an unknown name.
constexpr const char* kTwo =
    R"({"version":1,"active":ACTIVE,"identities":{"work":{"account":"w","token":"tw","writePolicy":"deny"},"alpha":{"account":"a","token":"ta","writePolicy":"allow"}}})";

// Replaces the first ACTIVE, six characters long, with the given text as it stands, quotes
// included.
std::string store_text(const std::string& active) {
  std::string s = kTwo;
  s.replace(s.find("ACTIVE"), 6, active);
  return s;
}

// Each step clears the earliest failure, so the expected errors show the order of the checks: base
// URL scheme, read-only switch, credentials parsing, missing or empty credentials, then the active
// identity.
TEST(BuildApiClient, FailuresInOrder) {
  test::TestEnv env;
  env.set("BRX_BASE_URL", "ftp://x");
  env.set("BRX_READ_ONLY", "yes");
  env.write_credentials("{");
  EXPECT_EQ(describe(build_api_client(), ""), "Args BRX_BASE_URL 只接受 http 或 https URL");
  env.set("BRX_BASE_URL", "http://127.0.0.1:9/v1/");
  EXPECT_TRUE(describe(build_api_client(), "").starts_with("Args BRX_READ_ONLY 只接受"));
  env.unset("BRX_READ_ONLY");
  EXPECT_EQ(describe(build_api_client(), ""), "Internal credentials JSON 无法解析: EOF while parsing an object at line 1 column 1");
  std::filesystem::remove(env.credentials_file());
  // A missing file and a file whose identities object is empty both count as missing credentials.
  EXPECT_EQ(describe(build_api_client(), ""), "MissingCredentials");
  env.write_credentials(R"({"version":1,"active":"work","identities":{}})");
  EXPECT_EQ(describe(build_api_client(), ""), "MissingCredentials");
  env.write_credentials(store_text("null"));
  // With no active identity, the error lists both names, alpha before work.
  EXPECT_EQ(describe(build_api_client(), ""), "IdentityRequired alpha work");
  env.write_credentials(store_text(R"("gh\"ost")"));
  EXPECT_EQ(describe(build_api_client(), ""), "Internal credentials 中的 active 身份 \"gh\\\"ost\" 不存在");
}

TEST(BuildApiClient, ActiveIdentityAndReadOnly) {
  test::TestEnv env;
  env.set("BRX_BASE_URL", "HTTP://127.0.0.1:9/v1//");
  struct Case {
    const char* active;
    std::optional<const char*> switch_value;
    const char* token;
    bool read_only;
  };
  // Setting the switch to on makes alpha read-only. Work, whose policy denies writes, is read-only
  // both with the switch unset and with it empty.
  for (const Case& k : {Case{R"("alpha")", std::nullopt, "ta", false}, Case{R"("alpha")", "on", "ta", true},
                        Case{R"("work")", std::nullopt, "tw", true}, Case{R"("work")", "", "tw", true}}) {
    env.write_credentials(store_text(k.active));
    if (k.switch_value) {
      env.set("BRX_READ_ONLY", *k.switch_value);
    } else {
      env.unset("BRX_READ_ONLY");
    }
    auto c = build_api_client();
    ASSERT_TRUE(c) << describe(c.error());
    EXPECT_EQ(c->base_url, "http://127.0.0.1:9/v1");
    EXPECT_EQ(c->token, k.token);
    EXPECT_EQ(c->read_only, k.read_only) << k.active;
    ASSERT_NE(c->agent, nullptr);
  }
}

TEST(BuildApiClient, RequestsGoUnderTheBaseAddress) {
  test::TestEnv env;
  test::FakePlatform server;
  env.set("BRX_BASE_URL", server.base_url("/open/v1/"));
  // A file of bare text rather than JSON is taken as the token, with its surrounding blanks
  // trimmed, as the Bearer header checked below shows.
  env.write_credentials("  legacy-token\n");
  auto c = build_api_client();
  ASSERT_TRUE(c);
  server.enqueue(test::Reply::json(200, "[]"));
  ASSERT_TRUE(bare_call<std::vector<int>>(*c, Access::Read, Method::Get, "/market/markets"));
  // The request path is joined to the base path, whose trailing slash was dropped, with exactly
  // one slash between them.
  EXPECT_EQ(server.requests().at(0).target, "/open/v1/market/markets");
  EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer legacy-token");
}

// With BRX_BASE_URL unset, the address is https, the build's default host, and /open/v1.
TEST(BuildApiClient, DefaultAddressWhenUnset) {
  test::TestEnv env;
  env.write_credentials("t");
  auto c = build_api_client();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->base_url, "https://" BRX_DEFAULT_API_HOST "/open/v1");
}

// A platform that never answers must not hold a command for ever: the client every
// command sends with gives up on an exchange after 30 seconds.
TEST(BuildApiClient, TheAgentGivesUpAfterThirtySeconds) {
  test::TestEnv env;
  env.write_credentials("t");
  auto c = build_api_client();
  ASSERT_TRUE(c) << describe(c.error());
  ASSERT_NE(c->agent, nullptr);
  EXPECT_EQ(c->agent->deadline(), std::chrono::seconds(30));
}

}  // namespace
