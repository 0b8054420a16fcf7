// The command frame: what an attempt puts on the wire, how reads and writes differ
// (repeats, gate, is_read, the verify command, hints), and the quoting helper.
#include "cli/frame.hpp"
#include "models/market_runs.hpp"
#include "support/test_env.hpp"
#include "unit/client/client_fixture.hpp"
#include "unit/client/describe.hpp"

#include <gtest/gtest.h>

namespace {

using namespace brx;
using namespace brx::cli;
using brx::test::FakePlatform;
using brx::test::Reply;
using brx::testclient::client_for;
using brx::testclient::FakeClock;
using brx::testclient::describe;

// Each test gets its own TestEnv and FakePlatform; the platform serves queued or default replies
// and records every request it receives, so tests can check both the result and what went on the
// wire.
class Frame : public ::testing::Test {
 protected:
  test::TestEnv env;
  FakePlatform server;
};

// The first two replies, a dropped connection and a 503, both lead to another attempt. The fake
// clock records waits of 200 then 400 ms, so the wait doubles between attempts. The third reply
// succeeds and its data becomes the result.
TEST_F(Frame, EveryReadAttemptSendsTheWholeRequestAgain) {
  auto c = client_for(server, "tok");
  server.enqueue(Reply::close());
  server.enqueue(Reply::json(503, "{}"));
  server.enqueue(Reply::json(200, R"({"code":0,"data":{"ok":true}})"));
  FakeClock wait;
  const ApiRequest request{.method = client::Method::Post,
                           .path = "/research/x",
                           .query = {{"b", "2"}, {"a", "1 1"}},
                           .body = json::Value::parse(R"({"z":1,"a":[true]})")};
  auto r = read_with_retry(c, form_r<json::Value>, request, wait.clock());
  ASSERT_TRUE(r) << describe(r.error());
  EXPECT_EQ(json::to_compact(*r), R"({"ok":true})");
  EXPECT_EQ(wait.sleeps, (std::vector<std::uint64_t>{200, 400}));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  // Each of the three attempts is checked in full, not just the first one.
  for (const auto& s : seen) {
    EXPECT_EQ(s.method, "POST");
    // The query pairs keep the order they were given in (b before a), and the space in "1 1" is
    // sent as %20.
    EXPECT_EQ(s.target, "/open/v1/research/x?b=2&a=1%201");
    EXPECT_EQ(s.header("Authorization"), "Bearer tok");
    EXPECT_EQ(s.header("Content-Type"), "application/json");
    // The body is sent in compact form with its keys sorted: "z" was given first but is sent after
    // "a".
    EXPECT_EQ(s.body, R"({"a":[true],"z":1})");
  }
}

// A read with no body is sent as a GET with no Content-Type. A write with empty_json_body is sent
// as a POST declared as JSON but with an empty body.
TEST_F(Frame, BodiesAndContentType) {
  auto c = client_for(server);
  server.set_default(Reply::json(200, R"({"code":0,"data":null})"));
  // The real clock is fine here because the default reply succeeds, so no attempt ever waits.
  const client::RetryClock& clock = client::system_retry_clock();
  ASSERT_TRUE(read_with_retry(c, form_r<json::Value>, {.path = "/research/a"}, clock));
  ASSERT_TRUE(write_once(c, form_r<json::Value>,
                         {.method = client::Method::Post, .path = "/research/b", .empty_json_body = true},
                         {.verify_with = "brx x"}));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].header("Content-Type"), std::nullopt);
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].header("Content-Type"), "application/json");
  // value_or("0") accepts either an explicit zero length or no Content-Length header at all.
  EXPECT_EQ(seen[1].header("Content-Length").value_or("0"), "0");
  EXPECT_EQ(seen[1].body, "");
}

// An envelope code of 42201 inside an HTTP 200 becomes a Research error, and its description ends
// in "read" or "write" depending on which call made the request.
TEST_F(Frame, ResearchErrorsKnowWhetherTheyCameFromARead) {
  auto c = client_for(server);
  server.set_default(Reply::json(200, R"({"code":42201,"msg":"忙","data":null})"));
  FakeClock wait;
  const ApiRequest request{.path = "/research/p"};
  EXPECT_EQ(describe(read_with_retry(c, form_r<json::Value>, request, wait.clock()), ""),
            "Research 200 42201 忙 read ra=-");
  // The read stops after its third attempt, and it still reports the Research error.
  EXPECT_EQ(server.request_count(), 3u);  // a 422 business code is worth repeating on a read
  EXPECT_EQ(describe(write_once(c, form_r<json::Value>, request, {.verify_with = "brx p"}), ""),
            "Research 200 42201 忙 write ra=-");
  // The write adds exactly one request, so write_once never repeats.
  EXPECT_EQ(server.request_count(), 4u);
}

// A gated write on a read-only client is refused before anything is sent. Once sent, a write is
// made only once, and both network failures and API failures carry the verify command.
TEST_F(Frame, WritesAreGatedSentOnceAndReportTheirVerifyCommand) {
  const ApiRequest request{.method = client::Method::Delete, .path = "/research/r/R1", .query = {{"dry_run", "true"}}};
  {
    // With the third argument true, the client refuses gated writes with ReadOnly, as the next
    // check shows.
    auto ro = client_for(server, "tok", true);
    EXPECT_EQ(describe(write_once(ro, form_r<json::Value>, request, {.verify_with = "brx r list"}), ""), "ReadOnly");
    EXPECT_EQ(server.request_count(), 0u);
    server.enqueue(Reply::json(200, R"({"code":0,"data":{}})"));
    // Setting gated to false lets the same write go through the read-only client.
    EXPECT_TRUE(write_once(ro, form_r<json::Value>, request, {.verify_with = "brx r list", .gated = false}));
    EXPECT_EQ(server.request_count(), 1u);
  }
  auto c = client_for(server);
  server.enqueue(Reply::close());
  EXPECT_EQ(describe(write_once(c, form_r<json::Value>, request, {.verify_with = "brx r get <code>"}), "")
                .rfind("WriteNetwork "),
            0u);
  server.enqueue(Reply::json(503, "{}"));
  EXPECT_EQ(describe(write_once(c, form_m<models::Market>, request, {.verify_with = "brx r list"}), ""),
            "Api 503 [] HTTP 503: {} ra=- | brx r list");
  // That is one ungated write plus two failed writes, each sent once.
  EXPECT_EQ(server.request_count(), 3u);

  server.enqueue(Reply::close());
  auto lost = write_once(c, form_r<json::Value>, request, {.verify_with = "brx r get <code>"});
  ASSERT_FALSE(lost);
  ASSERT_TRUE(lost.error().is<err::WriteNetwork>());
  // The lost write keeps its rule's verify_with text so it can be reported to the user.
  EXPECT_EQ(lost.error().get<err::WriteNetwork>()->verify_with, "brx r get <code>");
}

// The rule's hint is attached to a Research error whether the error code came from an HTTP 409
// body or from a 200 envelope. A 500 with an empty body becomes an Api error with no hint.
TEST_F(Frame, AHintIsGivenOnlyToResearchErrors) {
  auto c = client_for(server);
  const ApiRequest request{.method = client::Method::Delete, .path = "/research/r/R1"};
  const WriteRule rule{.verify_with = "brx r list", .hint = ErrorHint::DeleteGuardrail};

  server.enqueue(Reply::json(409, R"({"code":40906,"msg":"有运行中的任务"})"));
  auto guarded = write_once(c, form_r<json::Value>, request, rule);
  ASSERT_FALSE(guarded);
  ASSERT_TRUE(guarded.error().is<err::Research>());
  EXPECT_EQ(guarded.error().get<err::Research>()->hint, ErrorHint::DeleteGuardrail);

  server.enqueue(Reply::json(200, R"({"code":40907,"msg":"软护栏","data":null})"));
  auto enveloped = write_once(c, form_r<json::Value>, request, rule);
  ASSERT_FALSE(enveloped);
  ASSERT_TRUE(enveloped.error().is<err::Research>());
  EXPECT_EQ(enveloped.error().get<err::Research>()->hint, ErrorHint::DeleteGuardrail);

  server.enqueue(Reply::json(500, ""));
  EXPECT_EQ(describe(write_once(c, form_r<json::Value>, request, rule), ""), "Api 500 [] HTTP 500 ra=- | brx r list");

  server.enqueue(Reply::json(409, R"({"code":40906,"msg":"x"})"));
  // With no hint in the rule, the same 409 gives ErrorHint::None.
  auto plain = write_once(c, form_r<json::Value>, request, {.verify_with = "brx r list"});
  ASSERT_TRUE(plain.error().is<err::Research>());
  EXPECT_EQ(plain.error().get<err::Research>()->hint, ErrorHint::None);
}

// form_m decodes a bare body. form_r decodes the data inside a research envelope. form_s takes the
// "code" string from the envelope's data.
TEST_F(Frame, FormsDecodeTheirOwnShapes) {
  auto c = client_for(server);
  FakeClock wait;
  server.enqueue(Reply::json(200, R"({"market":"SH","count":3})"));
  auto bare = read_with_retry(c, form_m<models::Market>, {.path = "/market/m"}, wait.clock());
  ASSERT_TRUE(bare) << describe(bare.error());
  EXPECT_EQ(records::to_json_text(*bare), R"({"market":"SH","count":3})");

  server.enqueue(Reply::json(200, R"({"code":0,"data":{"market":"SZ","count":4}})"));
  auto enveloped = read_with_retry(c, form_r<models::Market>, {.path = "/research/m"}, wait.clock());
  ASSERT_TRUE(enveloped) << describe(enveloped.error());
  EXPECT_EQ(enveloped->market, "SZ");

  server.enqueue(Reply::json(200, R"({"code":0,"data":{"count":4}})"));
  // The data has no "market" member, so decoding fails and gives an Internal error.
  EXPECT_EQ(describe(read_with_retry(c, form_r<models::Market>, {.path = "/research/m"}, wait.clock()), "")
                .rfind("Internal 研究信封 data 解析失败: "),
            0u);

  server.enqueue(Reply::json(200, R"({"code":0,"data":{"code":"P1"}})"));
  auto created = write_once(
      c, form_s, {.method = client::Method::Post, .path = "/strategy/problems", .body = json::Value::object()},
      {.verify_with = "brx problem list"});
  ASSERT_TRUE(created) << describe(created.error());
  EXPECT_EQ(*created, "P1");
  // None of the replies, including the failed decode, caused a wait, so no retry was made.
  EXPECT_TRUE(wait.sleeps.empty());
}

TEST(ExpectStringArray, CompactJsonStrings) {
  EXPECT_EQ(expect_string_array({}), "[]");
  EXPECT_EQ(expect_string_array({"a", "b\"c\\", "中 文", "\x01"}), R"(["a","b\"c\\","中 文","\u0001"])");
}

}  // namespace
