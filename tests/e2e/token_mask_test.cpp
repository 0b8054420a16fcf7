// The token in use never reaches the output, whatever an answer echoes of the
// request: every road on which text received from the platform is printed, in the
// error line and in the result document, compact and pretty.
#include "brx_process.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "support/fake_platform.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using brx::e2e::BrxEnv;
using brx::test::FakePlatform;
using brx::test::Reply;

const std::string kToken = "SECRETTOKEN-abc123";

// The credentials file with one active identity holding the token.
void store_token(const BrxEnv& env, const std::string& token) {
  using brx::json::Value;
  const Value identity = Value::object({{"account", "work"}, {"token", token}, {"writePolicy", "allow"}});
  const Value store =
      Value::object({{"version", 1}, {"active", "work"}, {"identities", Value::object({{"work", identity}})}});
  std::filesystem::create_directories(env.credentials_file().parent_path());
  std::ofstream(env.credentials_file(), std::ios::binary) << brx::json::to_compact(store);
}

// The token as the JSON writer would write it inside a string.
std::string escaped(const std::string& token) {
  const std::string quoted = brx::json::to_compact(brx::json::Value(token));
  return quoted.substr(1, quoted.size() - 2);
}

std::string research(const std::string& data) { return R"({"code":0,"msg":"","data":)" + data + "}"; }

struct Row {
  std::string name;
  std::vector<std::string> args;
  Reply reply;
  int exit_code = 0;
  std::string out{};
  std::string err{};
  std::string token = kToken;
};

void run_row(const Row& row) {
  SCOPED_TRACE(row.name);
  BrxEnv env;
  FakePlatform server;
  env.set("BRX_BASE_URL", server.base_url());
  store_token(env, row.token);
  server.set_default(row.reply);
  const auto r = env.run(row.args);
  EXPECT_EQ(r.exit_code, row.exit_code);
  EXPECT_EQ(r.out, row.out);
  EXPECT_EQ(r.err, row.err);
  // The token was the one in use, and went out where it belongs.
  const auto seen = server.requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer " + row.token);
  for (const std::string& form : {row.token, escaped(row.token)}) {
    EXPECT_EQ(r.out.find(form), std::string::npos) << form;
    EXPECT_EQ(r.err.find(form), std::string::npos) << form;
  }
}

TEST(TokenMask, EveryRoadOfReceivedText) {
  const std::string html = "<html>upstream said Authorization: Bearer " + kToken + "</html>";
  // An excerpt is the first 200 characters: here it ends ten characters into the token.
  const std::string long_page = std::string(190, 'x') + kToken + " and more";
  const std::vector<Row> rows = {
      {.name = "a gateway's HTML page: the message of an Api error",
       .args = {"markets"},
       .reply = Reply::text(502, html, "text/html"),
       .exit_code = 5,
       .err = R"({"error":{"kind":"api","action":"retry_later","message":"HTTP 502: <html>upstream said )"
              R"(Authorization: Bearer ***</html>","status":502,"retryable":true}})"
              "\n"},
      {.name = "an excerpt cut off inside the token",
       .args = {"markets"},
       .reply = Reply::text(400, long_page),
       .exit_code = 2,
       .err = R"({"error":{"kind":"api","action":"fix_params","message":"HTTP 400: )" + std::string(190, 'x') +
              R"(***","status":400,"retryable":false}})"
              "\n"},
      {.name = "a gateway's title",
       .args = {"markets"},
       .reply = Reply::json(401, R"({"title":"key )" + kToken + R"( is not valid","errorCode":"INVALID_API_KEY"})"),
       .exit_code = 3,
       .err = R"({"error":{"kind":"api","action":"fix_auth","message":"key *** is not valid","status":401,)"
              R"("code":"INVALID_API_KEY","retryable":false}})"
              "\n"},
      {.name = "a gateway's error code",
       .args = {"markets"},
       .reply = Reply::json(403, R"({"title":"denied","errorCode":")" + kToken + R"("})"),
       .exit_code = 3,
       .err = R"({"error":{"kind":"api","action":"fix_auth","message":"denied","status":403,"code":"***",)"
              R"("retryable":false}})"
              "\n"},
      {.name = "a research error body's msg",
       .args = {"whoami"},
       .reply = Reply::json(400, R"({"code":40001,"msg":"bad header Bearer )" + kToken + R"("})"),
       .exit_code = 2,
       .err = R"({"error":{"kind":"api","action":"fix_params","message":"bad header Bearer ***","status":400,)"
              R"("code":"40001","retryable":false}})"
              "\n"},
      {.name = "a research envelope with a non-zero code",
       .args = {"whoami"},
       .reply = Reply::json(200, R"({"code":40301,"msg":"token )" + kToken + R"( lacks a scope","data":null})"),
       .exit_code = 3,
       .err = R"({"error":{"kind":"api","action":"fix_auth","message":"token *** lacks a scope","status":200,)"
              R"("code":"40301","retryable":false}})"
              "\n"},
      {.name = "a reading failure quoting the value received",
       .args = {"markets"},
       .reply = Reply::json(200, R"([{"market":"SH","count":")" + kToken + R"("}])"),
       .exit_code = 6,
       .err = R"({"error":{"kind":"internal","action":"internal","message":"响应 JSON 解析失败: invalid type: )"
              R"(string \"***\", expected u64 at line 1 column 44"}})"
              "\n"},
      {.name = "a record's field in the result",
       .args = {"whoami"},
       .reply = Reply::json(200, research(R"({"user_id":")" + kToken + R"("})")),
       .out = R"({"user_id":"***"})"
              "\n"},
      {.name = "a generic value's keys and texts, twice in one text",
       .args = {"strategy", "metrics", "S1"},
       .reply = Reply::json(200, research(R"({")" + kToken + R"(":[")" + kToken + "/" + kToken + R"(",1]})")),
       .out = R"({"***":["***/***",1]})"
              "\n"},
      {.name = "the pretty form",
       .args = {"--pretty", "whoami"},
       .reply = Reply::json(200, research(R"({"user_id":"id )" + kToken + R"("})")),
       .out = "{\n  \"user_id\": \"id ***\"\n}\n"},
      // No answer carries a remediation; a token that happens to be one of its words shows it is masked too.
      {.name = "a remediation",
       .args = {"markets"},
       .reply = Reply::json(402, "{}"),
       .exit_code = 4,
       .err = R"({"error":{"kind":"api","action":"give_up","message":"HTTP 402: {}","status":402,"retryable":false,)"
              R"("remediation":{"howTo":"账户余额不足或扣费被拒：***后再重试触发","notes":["这不是配额超限（非 0 点重置）；)"
              R"(充值即可恢复","别自动重试触发——触发即扣费"]}}})"
              "\n",
       .token = "去Borealix开放平台充值"},
      // Masked before escaping: written out, the escapes split the token.
      {.name = "a token that JSON escaping splits",
       .args = {"whoami"},
       .reply = Reply::json(200, research(R"({"user_id":"SECRET\"TOKEN\\abc123"})")),
       .out = R"({"user_id":"***"})"
              "\n",
       .token = R"(SECRET"TOKEN\abc123)"},
  };
  for (const auto& row : rows) run_row(row);
}

// A token of a few characters is no secret worth masking, and masking it would take
// every such run of letters out of the output.
TEST(TokenMask, AShortTokenIsLeftAsItIs) {
  for (const std::string token : {"T", "abc1234"}) {
    SCOPED_TRACE(token);
    BrxEnv env;
    FakePlatform server;
    env.set("BRX_BASE_URL", server.base_url());
    store_token(env, token);
    server.set_default(Reply::json(200, research(R"({"user_id":"u-)" + token + R"("})")));
    const auto r = env.run({"whoami"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, R"({"user_id":"u-)" + token + "\"}\n");
  }
}

}  // namespace
