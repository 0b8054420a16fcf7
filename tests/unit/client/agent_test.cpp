/*
 * Checks the HTTP agent under the API client against a fake platform that records every request it
 * receives. The tests cover the exact headers and targets sent, compact JSON bodies, the
 * response-body cap and UTF-8 check, time-outs, connection reuse, header validation, Retry-After
 * parsing and proxy use from the environment. Requests are built by new_request and sent by
 * send_request, or in one step by exchange. Either way the result is a response or an error whose
 * kind the tests inspect.
 */
#include "client/exchange.hpp"
#include "json/writer.hpp"
#include "client_fixture.hpp"
#include "support/fake_platform.hpp"
#include "support/loopback_server.hpp"
#include "support/test_env.hpp"

#include <gtest/gtest.h>

namespace {

using namespace brx;
using namespace brx::client;
using brx::test::FakePlatform;
using brx::test::Reply;
using brx::testclient::client_for;

// Each test gets a fresh environment and a fresh fake platform, whose recorded requests are what
// the assertions read.
class Agent : public ::testing::Test {
 protected:
  test::TestEnv env;
  FakePlatform server;
};

TEST_F(Agent, ReadCarriesExactlyTheRequestHeaders) {
  auto c = client_for(server);
  server.enqueue(Reply::json(200, R"({"ok":true})"));
  // The query pairs keep their given order, and a space is encoded as %20, not '+'.
  auto r = send_request(c, new_request(c, Access::Read, Method::Get, "/research/gifts", {{"status", "a b"}, {"page", "1"}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(*r->body, R"({"ok":true})");
  const auto req = server.requests().at(0);
  EXPECT_EQ(req.method, "GET");
  // The path given to new_request sits below the base address's /open/v1 prefix.
  EXPECT_EQ(req.target, "/open/v1/research/gifts?status=a%20b&page=1");
  EXPECT_EQ(req.version, "HTTP/1.1");
  EXPECT_EQ(req.header("User-Agent"), "brx/0.1.20");
  EXPECT_EQ(req.header("Authorization"), "Bearer tok");
  // Exactly one Authorization header is sent. A bodiless GET carries no Content-Type, and the
  // agent adds no Accept-Encoding, Expect or Cookie header of its own.
  EXPECT_EQ(req.header_count("Authorization"), 1u);
  EXPECT_FALSE(req.header("Content-Type"));
  EXPECT_FALSE(req.header("Accept-Encoding"));
  EXPECT_FALSE(req.header("Expect"));
  EXPECT_FALSE(req.header("Cookie"));
}

TEST_F(Agent, BodiesGoAsCompactJsonWithoutExpect) {
  auto c = client_for(server);
  server.enqueue(Reply::json(200, "{}"));
  json::Value body = json::Value::object();
  body["z"] = std::string(2 * 1024 * 1024, 'x');  // large enough for libcurl to ask for 100-continue
  body["a"] = 1;
  // The body is serialised compactly with sorted keys, so "a" precedes "z" on the wire although
  // "z" was inserted first.
  ASSERT_TRUE(exchange(c, Access::Write, Method::Patch, "/strategy/realtime/strategies/S1/status", {}, &body));
  server.enqueue(Reply::json(200, "{}"));
  // A null body pointer sends no body and no Content-Type, even for POST.
  ASSERT_TRUE(exchange(c, Access::Write, Method::Post, "/research/gifts/G/claim", {}, nullptr));
  server.enqueue(Reply::json(200, "{}"));
  ASSERT_TRUE(exchange(c, Access::Write, Method::Delete, "/research/problems/P", {{"force", "true"}}, nullptr));

  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].method, "PATCH");
  EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
  // Even the 2 MiB body goes without an Expect header, so the whole request is sent without
  // waiting for a 100-continue reply.
  EXPECT_FALSE(reqs[0].header("Expect"));
  EXPECT_EQ(reqs[0].body, json::to_compact(body));
  EXPECT_TRUE(reqs[0].body.starts_with(R"({"a":1,"z":")"));
  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_FALSE(reqs[1].header("Content-Type"));  // no body, no Content-Type
  EXPECT_EQ(reqs[1].body, "");
  EXPECT_EQ(reqs[2].method, "DELETE");
  EXPECT_EQ(reqs[2].target, "/open/v1/research/problems/P?force=true");
  EXPECT_FALSE(reqs[2].header("Content-Type"));
}

TEST_F(Agent, PathIsSentAsGiven) {
  auto c = client_for(server);
  // Dot segments are not resolved by the agent; the server sees the path verbatim under the
  // prefix.
  ASSERT_TRUE(send_request(c, new_request(c, Access::Read, Method::Get, "/a/../b/./c")));
  EXPECT_EQ(server.requests().at(0).target, "/open/v1/a/../b/./c");
}

TEST_F(Agent, RedirectsAreAnswers) {
  auto c = client_for(server);
  // A redirect comes back to the caller as an ordinary answer with status 302, and the single
  // recorded request shows the Location was not followed.
  server.enqueue(Reply::json(302, "").with_header("Location", server.base_url("/elsewhere")));
  auto r = send_request(c, new_request(c, Access::Read, Method::Get, "/market/markets"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(Agent, BodyCapAndBrokenBodies) {
  auto c = client_for(server);
  // Queues one reply, sends a GET and returns the body, which is itself an expected value, so a
  // body that fails to read differs from a request that fails.
  const auto body_of = [&](Reply reply) {
    server.enqueue(std::move(reply));
    auto r = send_request(c, new_request(c, Access::Read, Method::Get, "/market/markets"));
    EXPECT_TRUE(r);
    return r ? r->body : std::unexpected(std::string("no answer"));
  };
  // The error text gives kMaxBodyBytes as 10485760, which is 10 MiB. A body of exactly that size
  // is accepted, and one byte more is refused.
  const std::string limit(kMaxBodyBytes, 'a');
  auto at_limit = body_of(Reply::text(200, limit));
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->size(), kMaxBodyBytes);
  auto over = body_of(Reply::text(200, limit + "a"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "response body exceeds the limit of 10485760 bytes");
  // A reply cut off after 100 of its announced 1000 bytes still yields a response, but its body is
  // an error.
  auto cut = body_of(Reply::cut_body(200, std::string(1000, 'b'), 100));
  EXPECT_FALSE(cut);
  // The body must be valid UTF-8; a trailing 0xFE byte makes it fail.
  auto not_text = body_of(Reply::text(200, "ok\xFE"));
  ASSERT_FALSE(not_text);
  EXPECT_EQ(not_text.error(), "response body is not valid UTF-8");
}

// The agent's deadline is the one libcurl gives up by: a silent platform ends in a time-out.
TEST_F(Agent, NoAnswerIsANetworkError) {
  // A 300 ms agent deadline keeps the silent-server case short; the other arguments are the token
  // and read-only off.
  auto c = client_for(server, "tok", false, std::chrono::milliseconds(300));
  // Both a closed connection and a server that never answers become Network errors. The search for
  // "imed out" leaves out the first letter so either capital or small t matches.
  server.enqueue(Reply::close());
  auto closed = send_request(c, new_request(c, Access::Read, Method::Get, "/market/markets"));
  ASSERT_FALSE(closed);
  EXPECT_TRUE(closed.error().is<err::Network>());
  server.enqueue(Reply::silent());
  auto silent = send_request(c, new_request(c, Access::Read, Method::Get, "/market/markets"));
  ASSERT_FALSE(silent);
  ASSERT_TRUE(silent.error().is<err::Network>());
  EXPECT_NE(silent.error().get<err::Network>()->message.find("imed out"), std::string::npos)
      << silent.error().get<err::Network>()->message;
}

// A request's own deadline, shorter than the agent's, is the one it ends by.
TEST_F(Agent, ARequestsOwnDeadlineEndsItSooner) {
  auto c = client_for(server);
  server.enqueue(Reply::silent());
  auto request = new_request(c, Access::Read, Method::Get, "/market/markets");
  // The request's own 300 ms deadline is shorter than HttpAgent::kDeadline, and it is the one the
  // transfer ends by.
  request.deadline = std::chrono::milliseconds(300);
  auto silent = send_request(c, request);
  ASSERT_FALSE(silent);
  ASSERT_TRUE(silent.error().is<err::Network>());
  // "Operation timed out after 300 milliseconds …": libcurl names the deadline it kept.
  const std::string& message = silent.error().get<err::Network>()->message;
  const std::size_t after = message.find("imed out after ");
  ASSERT_NE(after, std::string::npos) << message;
  // 15 is the length of "imed out after ", so the substring starts at the millisecond count; stoll
  // reads its digits and stops at the following space.
  EXPECT_LT(std::stoll(message.substr(after + 15)), HttpAgent::kDeadline.count()) << message;
}

TEST_F(Agent, NothingListensIsANetworkError) {
  // ClosedPort supplies a base address where nothing listens, so the connection is refused and
  // reported as Network.
  const test::ClosedPort nowhere;
  auto c = client_for(server);
  c.base_url = nowhere.base_url();
  auto r = send_request(c, new_request(c, Access::Read, Method::Get, "/x"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<err::Network>());
}

// Two reads share one connection. The write uses a different one, and the read after it does not
// land on the write's connection either, so a write's connection is not kept.
TEST_F(Agent, ReadsShareAConnectionWritesNever) {
  auto c = client_for(server);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(send_request(c, new_request(c, Access::Read, Method::Get, "/r")));
  ASSERT_TRUE(send_request(c, new_request(c, Access::Write, Method::Post, "/w")));
  ASSERT_TRUE(send_request(c, new_request(c, Access::Read, Method::Get, "/r")));
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].connection, reqs[1].connection);
  EXPECT_NE(reqs[2].connection, reqs[1].connection);
  EXPECT_NE(reqs[3].connection, reqs[2].connection);  // the write's connection was not kept
}

// A write whose connection dies is not sent again by the client on its own.
TEST_F(Agent, AWriteIsSentOnce) {
  // The first read leaves a pooled connection. The closing reply then fails the write, and the
  // count of two shows the write was not sent again on another connection.
  auto c = client_for(server);
  ASSERT_TRUE(send_request(c, new_request(c, Access::Read, Method::Get, "/r")));
  server.enqueue(Reply::close());
  auto w = send_request(c, new_request(c, Access::Write, Method::Post, "/w"));
  ASSERT_FALSE(w);
  EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(Agent, ControlCharactersNeverReachAHeader) {
  // Tokens containing CR LF, a bare LF, NUL, DEL or a tab are each refused before sending with a
  // message naming the Authorization header, and the server count stays at zero.
  for (const std::string& token : std::vector<std::string>{"tok\r\nX-Injected: 1", "tok\n", std::string("t\0k", 3), "tok\x7f", "tok\t"}) {
    auto c = client_for(server, token);
    auto r = send_request(c, new_request(c, Access::Read, Method::Get, "/r"));
    ASSERT_FALSE(r);
    ASSERT_TRUE(r.error().is<err::Network>());
    EXPECT_EQ(r.error().get<err::Network>()->message, "请求头 Authorization 含有控制字符，请求未发出");
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Agent, HeadersOfTheAnswerInOrder) {
  auto c = client_for(server);
  // Two Retry-After headers that differ only in case: the first in order wins, so 3 seconds
  // becomes 3000 ms.
  server.enqueue(Reply::json(429, "{}").with_header("Retry-After", "3").with_header("retry-after", "9"));
  auto r = send_request(c, new_request(c, Access::Read, Method::Get, "/r"));
  ASSERT_TRUE(r);
  EXPECT_EQ(retry_after_header(*r), 3000u);
}

TEST_F(Agent, ProxyFromTheEnvironment) {
  FakePlatform proxy;
  // HTTP_PROXY points at a second fake platform, and the base host below cannot be resolved, so
  // only the proxy can answer.
  env.set("HTTP_PROXY", proxy.base_url(""));
  {
    auto c = client_for(server);
    c.base_url = "http://platform.invalid/open/v1";
    proxy.enqueue(Reply::json(200, R"({"via":"proxy"})"));
    auto r = send_request(c, new_request(c, Access::Read, Method::Get, "/market/markets", {{"a", "1"}}));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r->body, R"({"via":"proxy"})");
    ASSERT_EQ(proxy.request_count(), 1u);
    // Through the proxy, the request target is the absolute URL with its query, and the bearer
    // token is still sent.
    EXPECT_EQ(proxy.requests()[0].target, "http://platform.invalid/open/v1/market/markets?a=1");
    EXPECT_EQ(proxy.requests()[0].header("Authorization"), "Bearer tok");
  }
  // With NO_PROXY set, a client aimed at the fake platform goes straight to it: the server records
  // the request and the proxy count stays at one.
  env.set("NO_PROXY", "localhost,127.0.0.1");
  {
    auto c = client_for(server);
    ASSERT_TRUE(send_request(c, new_request(c, Access::Read, Method::Get, "/direct")));
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ(proxy.request_count(), 1u);
  }
}

}  // namespace
