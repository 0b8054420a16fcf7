// The market-data reads through the built program against a fake platform: what
// goes on the wire, what is printed, the argument checks that come before the
// client, and the read retry.
#include "command_rows.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace brx::e2e;
using brx::test::RecordedRequest;

// The path the fake platform records for a `markets` read; each row compares the requests it saw
// against it, so the plain, pretty, empty and retried reads all expect this one target.
const std::string kMarkets = "/open/v1/market/markets";

// Each row gives one reply and expects exactly one GET. The `--pretty` row shows the layout:
// two-space indent, one member per line, and a trailing newline, as in every printed result.
TEST(Market, MarketsRequestAndOutput) {
  // Members print in declared order whatever order they came in; unknown keys are dropped.
  const std::string body = R"([{"count":12,"market":"SH","extra":true},{"market":"SZ","count":0}])";
  // The rows run in turn, each checked against its own replies, requests and output.
  run_rows({
      {.args = {"markets"},
       .replies = {Reply::json(200, body)},
       .seen = {{"GET", kMarkets}},
       .out = R"([{"market":"SH","count":12},{"market":"SZ","count":0}])"
              "\n"},
      {.args = {"--pretty", "markets"},
       .replies = {Reply::json(200, body)},
       .seen = {{"GET", kMarkets}},
       .out = "[\n  {\n    \"market\": \"SH\",\n    \"count\": 12\n  },\n"
              "  {\n    \"market\": \"SZ\",\n    \"count\": 0\n  }\n]\n"},
      {.name = "an empty market list prints an empty array",
       .args = {"markets"},
       .replies = {Reply::json(200, "[]")},
       .seen = {{"GET", kMarkets}},
       .out = "[]\n"},
  });
}

// Query pairs go out in a fixed order (page, size, market, keyword) whatever order the options
// were typed in. Page defaults to 1 and size to 5. The keyword is percent-encoded from its UTF-8
// bytes: a space becomes %20, "&" becomes %26 and "=" becomes %3D, so the keyword cannot add pairs
// of its own.
TEST(Market, SymbolsQueryPairsInOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string target;
  };
  // The target differs from case to case, while the reply and printed output are the same for all
  // of them.
  const Case cases[] = {
      {{"symbols"}, "/open/v1/market/symbols?page=1&size=5"},
      {{"symbols", "--keyword", "茅台", "--market", "SH", "--size", "200", "--page", "3"},
       "/open/v1/market/symbols?page=3&size=200&market=SH&keyword=%E8%8C%85%E5%8F%B0"},
      // A blank keyword and an empty market are sent as typed.
      {{"symbols", "--keyword", " ", "--market", ""}, "/open/v1/market/symbols?page=1&size=5&market=&keyword=%20"},
      {{"symbols", "--keyword", "a&b=c"}, "/open/v1/market/symbols?page=1&size=5&keyword=a%26b%3Dc"},
  };
  // Already in printed member order, so the output is this text unchanged plus a newline.
  const std::string empty_page = R"({"page":1,"size":5,"total":0,"items":[]})";
  // Each case is its own run with one reply, so a second request from any case would be a failure.
  for (const auto& c : cases) {
    run_row({.args = c.args,
             .replies = {Reply::json(200, empty_page)},
             .seen = {{"GET", c.target}},
             .out = empty_page + "\n"});
  }
}

// Members are reordered: page, size, total and items come first, and each item prints id, name,
// symbol, market, updateAt. "note" is dropped. The UTC time 03:04:05Z is printed eight hours
// later, as 11:04:05+08:00.
TEST(Market, SymbolsPagePrintsNormalisedTimestamps) {
  run_row(
      {.args = {"symbols"},
       .replies = {Reply::json(
           200,
           R"({"total":1,"items":[{"updateAt":"2024-01-02T03:04:05Z","market":"SH","symbol":"600519","name":"茅台","id":7}],)"
           R"("page":1,"size":5,"note":"ignored"})")},
       .seen = {{"GET", "/open/v1/market/symbols?page=1&size=5"}},
       .out = R"({"page":1,"size":5,"total":1,"items":[{"id":7,"name":"茅台","symbol":"600519","market":"SH",)"
              R"("updateAt":"2024-01-02T11:04:05+08:00"}]})"
              "\n"});
}

// Pairs go out as exchange, start, end, onlyOpen. An option not given is left out, `--only-open`
// adds onlyOpen=true, and a start equal to the end is accepted.
TEST(Market, CalendarQueryPairsInOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string target;
  };
  const Case cases[] = {
      {{"calendar", "SSE"}, "/open/v1/market/trading-calendar?exchange=SSE"},
      {{"calendar", "SSE", "--only-open", "--end", "2024-01-31", "--start", "2024-01-01"},
       "/open/v1/market/trading-calendar?exchange=SSE&start=2024-01-01&end=2024-01-31&onlyOpen=true"},
      {{"calendar", "SSE", "--end", "2024-02-29"}, "/open/v1/market/trading-calendar?exchange=SSE&end=2024-02-29"},
      {{"calendar", "SSE", "--start", "2024-03-01", "--end", "2024-03-01"},
       "/open/v1/market/trading-calendar?exchange=SSE&start=2024-03-01&end=2024-03-01"},
      // The exchange is tested trimmed but sent as typed.
      {{"calendar", " SSE "}, "/open/v1/market/trading-calendar?exchange=%20SSE%20"},
  };
  // The reply is an empty array, so only the target and the "[]" output are checked.
  for (const auto& c : cases) {
    run_row({.args = c.args, .replies = {Reply::json(200, "[]")}, .seen = {{"GET", c.target}}, .out = "[]\n"});
  }
}

// Members print as exchange, calDate, isOpen, pretradeDate whatever order the reply used.
TEST(Market, CalendarOutput) {
  run_row({.args = {"--pretty", "calendar", "SSE"},
           .replies = {Reply::json(
               200, R"([{"pretradeDate":"20240101","isOpen":true,"calDate":"20240102","exchange":"SSE"}])")},
           .seen = {{"GET", "/open/v1/market/trading-calendar?exchange=SSE"}},
           .out = "[\n  {\n    \"exchange\": \"SSE\",\n    \"calDate\": \"20240102\",\n    \"isOpen\": true,\n"
                  "    \"pretradeDate\": \"20240101\"\n  }\n]\n"});
}

// No credentials are stored: each of these fails on its own argument, and nothing is sent.
TEST(Market, ArgumentErrorsComeBeforeTheClient) {
  // One argument set and the exact message its error line must carry.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // When several arguments are bad, one message wins: page before keyword, start before end. A
  // full-width space (U+3000) counts as blank. 2023-02-30 has the right shape but is still refused
  // as a date.
  const Case cases[] = {
      {{"symbols", "--page", "0"}, "page 必须 >= 1"},
      {{"symbols", "--page", "0", "--keyword", ""}, "page 必须 >= 1"},
      {{"symbols", "--size", "0"}, "size 必须在 1..=200"},
      {{"symbols", "--size", "201"}, "size 必须在 1..=200"},
      {{"symbols", "--keyword", ""}, "keyword 不得为空字符串"},
      {{"calendar", " "}, "exchange 不得为空"},
      {{"calendar", "\u3000"}, "exchange 不得为空"},
      {{"calendar", "SSE", "--start", "2023-02-30"}, "非法日期: 2023-02-30"},
      {{"calendar", "SSE", "--end", "2024/01/01"}, "日期必须为 yyyy-MM-dd: 2024/01/01"},
      {{"calendar", "SSE", "--start", "2024-13-01", "--end", "bad"}, "非法日期: 2024-13-01"},
      {{"calendar", "SSE", "--start", "2024-03-01", "--end", "2024-02-01"}, "start 必须 <= end"},
  };
  // With no token and no replies, any request would fail the row, and every one of these cases
  // must exit 2.
  for (const auto& c : cases) {
    run_row({.args = c.args, .token = std::nullopt, .exit_code = 2, .err_line = args_line(c.message)});
  }
}

// A read is tried up to three times on a lost connection. A 404 is not retried, and its spare 200
// reply is never taken. A 200 body missing `count` exits 6.
TEST(Market, FailedReads) {
  const std::string symbols = "/open/v1/market/symbols?page=1&size=5";
  run_rows({
      {.name = "a network failure is read again",
       .args = {"markets"},
       .replies = {Reply::close(), Reply::close(), Reply::json(200, R"([{"market":"SH","count":1}])")},
       .seen = {{"GET", kMarkets}, {"GET", kMarkets}, {"GET", kMarkets}},
       .out = R"([{"market":"SH","count":1}])"
              "\n"},
      {.name = "three network failures end the read",
       .args = {"symbols"},
       .replies = {Reply::close(), Reply::close(), Reply::close()},
       .seen = {{"GET", symbols}, {"GET", symbols}, {"GET", symbols}},
       .exit_code = 5,
       .err_starts = R"({"error":{"kind":"network","action":"retry_later",)"},
      {.name = "an answer of not found is not repeated",
       .args = {"calendar", "SSE"},
       .replies = {Reply::json(404, R"({"title":"没有这个资源","errorCode":"NOT_FOUND"})")},
       .spare = {Reply::json(200, "[]")},
       .seen = {{"GET", "/open/v1/market/trading-calendar?exchange=SSE"}},
       .exit_code = 2,
       .err_has = {R"("status":404)"}},
      {.name = "a body that is not the record is an internal error",
       .args = {"markets"},
       .replies = {Reply::json(200, R"([{"market":"SH"}])")},
       .seen = {{"GET", kMarkets}},
       .exit_code = 6,
       .err_has = {R"("message":"响应 JSON 解析失败: )"}},
  });
}

// The wait is bounded from below only, which no load on the machine can break.
TEST(Market, RetryAfterIsWaitedBeforeTheNextAttempt) {
  // This test drives the environment and server by hand, because it needs the time each request
  // arrived.
  BrxEnv env;
  FakePlatform server;
  env.set("BRX_BASE_URL", server.base_url());
  store_token(env);
  // The handler runs on the server's thread, so `arrivals` is guarded both there and when the test
  // reads it.
  std::mutex mu;
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  server.set_handler([&](const RecordedRequest&) -> std::optional<Reply> {
    std::lock_guard lock(mu);
    arrivals.push_back(std::chrono::steady_clock::now());
    // Only the first request gets 429 with Retry-After of one second; every later one gets an
    // empty list.
    if (arrivals.size() == 1) return Reply::json(429, "{}").with_header("Retry-After", "1");
    return Reply::json(200, "[]");
  });
  // The program must wait out the 429 and then succeed on its second try.
  const RunResult r = env.run({"markets"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "[]\n");
  // The lock is taken again before reading, so the read does not race with a late handler call.
  std::lock_guard lock(mu);
  ASSERT_EQ(arrivals.size(), 2u);
  // Only a lower bound of 1000 ms is asserted, so a slow machine cannot fail it.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(arrivals[1] - arrivals[0]).count(), 1000);
}

}  // namespace
