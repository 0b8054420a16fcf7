/*
 * Checks send_write and send_write_ungated. send_write refuses on a read-only client before any
 * connection and otherwise sends exactly once. It marks the failures that leave a write's outcome
 * unknown by attaching the command that can check it, which describe shows after " | ".
 * send_write_ungated sends even under read-only, which is used here for a dry run.
 */
#include "client/exchange.hpp"
#include "client/write.hpp"
#include "error/error_report.hpp"
#include "client_fixture.hpp"
#include "describe.hpp"
#include "support/test_env.hpp"

#include <gtest/gtest.h>

namespace {

using namespace brx;
using namespace brx::client;
using brx::test::FakePlatform;
using brx::test::Reply;
using brx::testclient::client_for;
using brx::testclient::describe;

class WriteRule : public ::testing::Test {
 protected:
  test::TestEnv env;
  FakePlatform server;

  // Posts a fixed JSON body as form A; "brx gift list" is the command attached for checking
  // whether the gift was created.
  Result<json::ValueText> create_gift(const ApiClient& c) {
    const json::Value body = json::Value::parse(R"({"strategy_code":"S1","max_claims":3})");
    return send_write(c, "brx gift list",
                      [&] { return research_value_call(c, Access::Write, Method::Post, "/research/gifts", {}, &body); });
  }
};

TEST_F(WriteRule, ReadOnlyClientSendsNothing) {
  // The third argument to client_for makes the client read-only, so the write is refused with no
  // request and no connection made.
  auto c = client_for(server, "tok", true);
  EXPECT_EQ(describe(create_gift(c), ""), "ReadOnly");
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(server.connection_count(), 0u);
}

TEST_F(WriteRule, SentOnceWithItsBody) {
  auto c = client_for(server);
  server.enqueue(Reply::json(200, R"({"code":0,"data":{"code":"G1"}})"));
  ASSERT_TRUE(create_gift(c));
  ASSERT_EQ(server.request_count(), 1u);
  const auto req = server.requests()[0];
  EXPECT_EQ(req.method, "POST");
  // The body arrives with its keys sorted.
  EXPECT_EQ(req.body, R"({"max_claims":3,"strategy_code":"S1"})");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
}

TEST_F(WriteRule, TransportFailuresBecomeAnOutcomeToCheck) {
  auto c = client_for(server);
  // A closed connection gives WriteNetwork, whose report action is CheckExisting, because the
  // write may have landed.
  server.enqueue(Reply::close());
  const auto closed = create_gift(c);
  ASSERT_FALSE(closed);
  ASSERT_TRUE(closed.error().is<err::WriteNetwork>());
  EXPECT_EQ(closed.error().get<err::WriteNetwork>()->verify_with, "brx gift list");
  EXPECT_EQ(error_report(closed.error()).action, ErrorAction::CheckExisting);

  // A 200 whose body is cut after 5 bytes is also WriteNetwork, since the success could not be
  // read.
  server.enqueue(Reply::cut_body(200, R"({"code":0,"data":{"code":"G1"}})", 5));
  const auto cut = create_gift(c);
  ASSERT_FALSE(cut);
  ASSERT_TRUE(cut.error().is<err::WriteNetwork>());
  EXPECT_TRUE(cut.error().get<err::WriteNetwork>()->msg.starts_with("读取响应失败: "));
  EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(WriteRule, ErrorAnswersAreKeptAndThoseThatCannotTellCarryTheCheck) {
  // A 429, any status from 500 to 599 whatever its body, and cut error bodies carry the check. 4xx
  // refusals, 428, 600 and a non-zero code in a 200 come back without one.
  const std::pair<Reply, std::string> cases[] = {
      {Reply::json(429, R"({"title":"","errorCode":"RATE_LIMITED"})"),
       "Api 429 [RATE_LIMITED] HTTP 429 ra=- | brx gift list"},
      {Reply::json(500, ""), "Api 500 [] HTTP 500 ra=- | brx gift list"},
      {Reply::text(502, "<html>bad gateway</html>", "text/html"),
       "Api 502 [] HTTP 502: <html>bad gateway</html> ra=- | brx gift list"},
      {Reply::json(503, R"({"code":50301,"msg":"忙"})").with_header("Retry-After", "2"),
       "Research 503 50301 忙 write ra=2000 | brx gift list"},
      {Reply::cut_body(504, "<html>gateway timeout</html>", 6), "Api 504 [] HTTP 504 ra=- | brx gift list"},
      {Reply::json(599, R"({"code":40906,"msg":"x"})"), "Research 599 40906 x write ra=- | brx gift list"},
      // The platform's own refusals, and statuses outside both ranges, are kept as they came.
      {Reply::json(409, R"({"code":40907,"msg":"已领完"})"), "Research 409 40907 已领完 write ra=-"},
      {Reply::json(404, R"({"title":"无","errorCode":"NOT_FOUND"})"), "Api 404 [NOT_FOUND] 无 ra=-"},
      {Reply::json(428, ""), "Api 428 [] HTTP 428 ra=-"},
      {Reply::json(600, ""), "Api 600 [] HTTP 600 ra=-"},
      {Reply::json(200, R"({"code":50001,"msg":"失败","data":null})"), "Research 200 50001 失败 write ra=-"},
  };
  auto c = client_for(server);
  for (const auto& [reply, outcome] : cases) {
    SCOPED_TRACE(outcome);
    // Each case must send exactly one request.
    const std::size_t before = server.request_count();
    server.enqueue(reply);
    EXPECT_EQ(describe(create_gift(c), ""), outcome);
    EXPECT_EQ(server.request_count(), before + 1);
  }
}

TEST_F(WriteRule, ADryRunIsSentUnderReadOnly) {
  auto c = client_for(server, "tok", true);
  server.enqueue(Reply::json(200, R"({"code":0,"data":{"deleted":false}})"));
  // A DELETE with dry_run=true goes out even on the read-only client, and it reaches the server
  // under the base path /open/v1.
  auto r = send_write_ungated("brx factor-routes list", [&] {
    return research_value_call(c, Access::Write, Method::Delete, "/research/factor-routes/R1", {{"dry_run", "true"}});
  });
  ASSERT_TRUE(r);
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/open/v1/research/factor-routes/R1?dry_run=true");
  server.enqueue(Reply::close());
  // A transport failure during the dry run is still reported as WriteNetwork.
  auto failed = send_write_ungated("brx factor-routes list", [&] {
    return research_value_call(c, Access::Write, Method::Delete, "/research/factor-routes/R1", {{"dry_run", "true"}});
  });
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is<err::WriteNetwork>());
}

}  // namespace
