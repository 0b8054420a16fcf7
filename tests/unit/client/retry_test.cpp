/*
 * Checks retry_wait_ms and retry_read. retry_wait_ms maps an ErrorReport and an attempt index to a
 * wait in milliseconds, or nullopt to stop. retry_read calls the operation up to three times and
 * sleeps through a RetryClock between tries. FakeClock records each sleep and each jitter draw,
 * and draw_high makes every draw return the top of its range. The fixture runs reads against
 * FakePlatform to show which answers are repeated, and shows that send_write sends only once.
 */
#include "client/exchange.hpp"
#include "client/retry.hpp"
#include "json/writer.hpp"
#include "client/write.hpp"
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
using brx::testclient::FakeClock;
using brx::testclient::describe;

// retry_wait_ms decides from an ErrorReport; report_of turns a CliError into one.
ErrorReport report_of(CliError e) { return error_report(e); }

TEST(RetryPolicy, Waits) {
  FakeClock fake;
  const RetryClock clock = fake.clock();
  const auto network = report_of(err::Network{"down"});
  // Network errors wait 200 ms, then 400 ms, plus jitter drawn from 0 to half that base. The low
  // draw gives the base itself, and draw_high gives 300 and 600. Attempt 2 is the last, so it gets
  // no wait and makes no draw.
  EXPECT_EQ(retry_wait_ms(network, 0, clock), 200u);
  EXPECT_EQ(retry_wait_ms(network, 1, clock), 400u);
  EXPECT_EQ(retry_wait_ms(network, 2, clock), std::nullopt);
  fake.draw_high = true;
  EXPECT_EQ(retry_wait_ms(network, 0, clock), 300u);
  EXPECT_EQ(retry_wait_ms(network, 1, clock), 600u);
  EXPECT_EQ(fake.draws, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 100}, {0, 200}, {0, 100}, {0, 200}}));

  fake.draws.clear();
  // A Retry-After of at most 30000 ms is used exactly and draws no jitter; 0 means retry at once.
  EXPECT_EQ(retry_wait_ms(report_of(err::Api{429, "", "HTTP 429", 2000}), 0, clock), 2000u);
  EXPECT_EQ(retry_wait_ms(report_of(err::Api{503, "", "HTTP 503", 30000}), 1, clock), 30000u);
  EXPECT_EQ(retry_wait_ms(report_of(err::Api{503, "", "HTTP 503", 0}), 0, clock), 0u);
  EXPECT_TRUE(fake.draws.empty());  // a Retry-After wait has no jitter
  // Longer than the longest wait: not slept, the error goes back to the caller at once.
  EXPECT_EQ(retry_wait_ms(report_of(err::Api{503, "", "HTTP 503", 30001}), 0, clock), std::nullopt);
  // UINT64_MAX is over the limit in the same way.
  EXPECT_EQ(retry_wait_ms(report_of(err::Api{429, "", "HTTP 429", UINT64_MAX}), 0, clock), std::nullopt);

  // A 400 without Retry-After, Internal errors and WriteNetwork errors get no wait.
  EXPECT_EQ(retry_wait_ms(report_of(err::Api{400, "", "HTTP 400", std::nullopt}), 0, clock), std::nullopt);
  EXPECT_EQ(retry_wait_ms(report_of(err::Internal{"x"}), 0, clock), std::nullopt);
  EXPECT_EQ(retry_wait_ms(report_of(err::WriteNetwork{"down", "brx gift list"}), 0, clock), std::nullopt);
  // The retryable field overrides the error kind. False forbids a retry, while unset falls back to
  // the kind's own backoff; here that is 300 ms because draw_high is still set.
  ErrorReport not_retryable = network;
  not_retryable.retryable = false;
  EXPECT_EQ(retry_wait_ms(not_retryable, 0, clock), std::nullopt);
  ErrorReport unknown = network;
  unknown.retryable.reset();
  EXPECT_EQ(retry_wait_ms(unknown, 0, clock), 300u);
  // A business code of the 422 family is worth repeating on a read, not on a write.
  EXPECT_TRUE(retry_wait_ms(report_of(err::Research{200, 42201, "m", true, std::nullopt, ErrorHint::None}), 0, clock));
  EXPECT_FALSE(retry_wait_ms(report_of(err::Research{200, 42201, "m", false, std::nullopt, ErrorHint::None}), 0, clock));
}

TEST(RetryRead, CallsUntilSuccessOrThreeAttempts) {
  FakeClock fake;
  int calls = 0;
  // The operation fails twice and then succeeds, so the three calls are separated by sleeps of 200
  // and 400 ms.
  auto ok_third = retry_read(
      [&]() -> Result<int> {
        if (++calls < 3) return fail(err::Network{"down"});
        return 7;
      },
      fake.clock());
  ASSERT_TRUE(ok_third);
  EXPECT_EQ(*ok_third, 7);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(fake.sleeps, (std::vector<std::uint64_t>{200, 400}));

  calls = 0;
  fake.sleeps.clear();
  // When every attempt fails, retry_read returns the third error, and there are two sleeps because
  // none follows the last attempt.
  auto always = retry_read(
      [&]() -> Result<int> { return fail(err::Network{"down " + std::to_string(++calls)}); }, fake.clock());
  EXPECT_EQ(describe(always, ""), "Network down 3");  // the last attempt's error
  EXPECT_EQ(fake.sleeps.size(), 2u);
}

// Each test has its own environment, fake server and fake clock, and client_for points the client
// at that server.
class RetryAgainstPlatform : public ::testing::Test {
 protected:
  test::TestEnv env;
  FakePlatform server;
  FakeClock fake;
  ApiClient c = client_for(server);

  // research_value_call reads form A and bare_call form C; both run through retry_read on the fake
  // clock, so no real time passes.
  Result<json::ValueText> read() {
    return retry_read([&] { return research_value_call(c, Access::Read, Method::Get, "/research/gifts"); }, fake.clock());
  }
  Result<std::vector<int>> read_bare() {
    return retry_read([&] { return bare_call<std::vector<int>>(c, Access::Read, Method::Get, "/market/markets"); },
                      fake.clock());
  }
};

TEST_F(RetryAgainstPlatform, ServerErrorsThenSuccess) {
  // 503 and 502 are retried with the normal backoff, and the token is sent on every attempt.
  server.enqueue(Reply::json(503, ""));
  server.enqueue(Reply::json(502, "<html>"));
  server.enqueue(Reply::json(200, R"({"code":0,"data":[1]})"));
  auto r = read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text(), "[1]");
  EXPECT_EQ(server.request_count(), 3u);
  ASSERT_EQ(fake.sleeps.size(), 2u);
  EXPECT_EQ(fake.sleeps[0], 200u);
  EXPECT_EQ(fake.sleeps[1], 400u);
  for (const auto& req : server.requests()) EXPECT_EQ(req.header("Authorization"), "Bearer tok");
}

TEST_F(RetryAgainstPlatform, TransportFailuresAreRepeated) {
  // Every request is closed without an answer: three attempts, then the Network error.
  server.set_default(Reply::close());
  auto r = read();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<err::Network>());
  EXPECT_EQ(server.request_count(), 3u);
  EXPECT_EQ(fake.sleeps.size(), 2u);
}

TEST_F(RetryAgainstPlatform, RetryAfterIsWaitedExactly) {
  server.enqueue(Reply::json(429, R"({"title":"","errorCode":"RATE_LIMITED"})").with_header("Retry-After", "2"));
  server.enqueue(Reply::json(200, "[3]"));
  auto r = read_bare();
  ASSERT_TRUE(r);
  EXPECT_EQ(fake.sleeps, (std::vector<std::uint64_t>{2000}));
  EXPECT_TRUE(fake.draws.empty());
}

TEST_F(RetryAgainstPlatform, LongRetryAfterEndsTheReadAtOnce) {
  // 120 s exceeds the 30 s limit, so the first answer is returned at once with no sleep, and its
  // 120000 ms stays in the report for the caller.
  server.set_default(Reply::json(503, "").with_header("Retry-After", "120"));
  auto r = read_bare();
  ASSERT_FALSE(r);
  EXPECT_EQ(error_report(r.error()).retryAfterMs, 120000u);
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_TRUE(fake.sleeps.empty());
}

TEST_F(RetryAgainstPlatform, ClientErrorsAreNotRepeated) {
  // A 404 research error is final after one request.
  server.set_default(Reply::json(404, R"({"code":40401,"msg":"没有"})"));
  EXPECT_EQ(describe(read(), ""), "Research 404 40401 没有 read ra=-");
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_TRUE(fake.sleeps.empty());
}

TEST_F(RetryAgainstPlatform, UnreadableBodiesAreRepeated) {
  // A body one byte over kMaxBodyBytes counts as a failed read, a Network error, and is therefore
  // repeated.
  server.set_default(Reply::text(200, std::string(kMaxBodyBytes + 1, '1')));
  auto r = read_bare();
  EXPECT_EQ(describe(r, ""), "Network 读取响应失败: response body exceeds the limit of 10485760 bytes");
  EXPECT_EQ(server.request_count(), 3u);
}

TEST_F(RetryAgainstPlatform, AWriteIsNeverRepeated) {
  // The 503 is not retried, and the error gains the checking command after " | ".
  server.set_default(Reply::json(503, ""));
  auto w = send_write(c, "brx gift list", [&] {
    return research_value_call(c, Access::Write, Method::Post, "/research/gifts");
  });
  EXPECT_EQ(describe(w, ""), "Api 503 [] HTTP 503 ra=- | brx gift list");
  EXPECT_EQ(server.request_count(), 1u);
}

}  // namespace
