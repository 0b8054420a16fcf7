// The market-data reads through the built program against a fake platform: what
// goes on the wire, what is printed, the argument checks that come before the
// client, and the read retry.
#include "brx_process.hpp"
#include "support/fake_platform.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using brx::e2e::BrxEnv;
using brx::e2e::RunResult;
using brx::test::FakePlatform;
using brx::test::RecordedRequest;
using brx::test::Reply;

std::string args_line(const std::string& message) {
  return R"({"error":{"kind":"args","action":"fix_params","message":")" + message + "\"}}\n";
}

std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += "[" + a + "] ";
  return out;
}

class Market : public ::testing::Test {
 protected:
  BrxEnv env;
  FakePlatform server;

  Market() { env.set("BRX_BASE_URL", server.base_url()); }

  void store_token(const std::string& token) {
    std::filesystem::create_directories(env.credentials_file().parent_path());
    std::ofstream(env.credentials_file()) << R"({"version":1,"active":"x","identities":{"x":{"account":"x","token":")"
                                          << token << R"(","writePolicy":"allow"}}})";
    ::chmod(env.credentials_file().c_str(), 0600);
  }

  RecordedRequest only_request() {
    const auto seen = server.requests();
    EXPECT_EQ(seen.size(), 1u);
    return seen.empty() ? RecordedRequest{} : seen[0];
  }
};

TEST_F(Market, MarketsRequestAndOutput) {
  store_token("T");
  // Members print in declared order whatever order they came in; unknown keys are dropped.
  const std::string body = R"([{"count":12,"market":"SH","extra":true},{"market":"SZ","count":0}])";
  server.enqueue(Reply::json(200, body));
  server.enqueue(Reply::json(200, body));

  const RunResult compact = env.run({"markets"});
  EXPECT_EQ(compact.exit_code, 0) << compact.err;
  EXPECT_EQ(compact.err, "");
  EXPECT_EQ(compact.out, R"([{"market":"SH","count":12},{"market":"SZ","count":0}])"
                         "\n");

  const RunResult pretty = env.run({"--pretty", "markets"});
  EXPECT_EQ(pretty.exit_code, 0) << pretty.err;
  EXPECT_EQ(pretty.out,
            "[\n  {\n    \"market\": \"SH\",\n    \"count\": 12\n  },\n"
            "  {\n    \"market\": \"SZ\",\n    \"count\": 0\n  }\n]\n");

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& r : seen) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/open/v1/market/markets");
    EXPECT_EQ(r.header("Authorization"), "Bearer T");
    EXPECT_EQ(r.header_count("Authorization"), 1u);
    EXPECT_EQ(r.header("Content-Type"), std::nullopt);
    EXPECT_EQ(r.body, "");
  }
}

TEST_F(Market, EmptyMarketListPrintsEmptyArray) {
  store_token("T");
  server.enqueue(Reply::json(200, "[]"));
  const RunResult r = env.run({"markets"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "[]\n");
}

TEST_F(Market, MarketsWithoutCredentialsIsACredentialError) {
  const RunResult r = env.run({"markets"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(R"("action":"fix_auth")"), std::string::npos) << r.err;
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Market, SymbolsQueryPairsInOrder) {
  store_token("T");
  server.set_default(Reply::json(200, R"({"page":1,"size":5,"total":0,"items":[]})"));
  struct Case {
    std::vector<std::string> args;
    std::string target;
  };
  const Case cases[] = {
      {{"symbols"}, "/open/v1/market/symbols?page=1&size=5"},
      {{"symbols", "--keyword", "茅台", "--market", "SH", "--size", "200", "--page", "3"},
       "/open/v1/market/symbols?page=3&size=200&market=SH&keyword=%E8%8C%85%E5%8F%B0"},
      // A blank keyword and an empty market are sent as typed.
      {{"symbols", "--keyword", " ", "--market", ""}, "/open/v1/market/symbols?page=1&size=5&market=&keyword=%20"},
      {{"symbols", "--keyword", "a&b=c"}, "/open/v1/market/symbols?page=1&size=5&keyword=a%26b%3Dc"},
  };
  std::size_t n = 0;
  for (const auto& c : cases) {
    const RunResult r = env.run(c.args);
    EXPECT_EQ(r.exit_code, 0) << joined(c.args) << r.err;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), ++n) << joined(c.args);
    EXPECT_EQ(seen.back().method, "GET");
    EXPECT_EQ(seen.back().target, c.target) << joined(c.args);
  }
}

TEST_F(Market, SymbolsPagePrintsNormalisedTimestamps) {
  store_token("T");
  server.enqueue(Reply::json(
      200,
      R"({"total":1,"items":[{"updateAt":"2024-01-02T03:04:05Z","market":"SH","symbol":"600519","name":"茅台","id":7}],)"
      R"("page":1,"size":5,"note":"ignored"})"));
  const RunResult r = env.run({"symbols"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, R"({"page":1,"size":5,"total":1,"items":[{"id":7,"name":"茅台","symbol":"600519","market":"SH",)"
                   R"("updateAt":"2024-01-02T11:04:05+08:00"}]})"
                   "\n");
}

TEST_F(Market, CalendarQueryPairsInOrder) {
  store_token("T");
  server.set_default(Reply::json(200, "[]"));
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
  std::size_t n = 0;
  for (const auto& c : cases) {
    const RunResult r = env.run(c.args);
    EXPECT_EQ(r.exit_code, 0) << joined(c.args) << r.err;
    EXPECT_EQ(r.out, "[]\n");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), ++n) << joined(c.args);
    EXPECT_EQ(seen.back().target, c.target) << joined(c.args);
  }
}

TEST_F(Market, CalendarOutput) {
  store_token("T");
  server.enqueue(
      Reply::json(200, R"([{"pretradeDate":"20240101","isOpen":true,"calDate":"20240102","exchange":"SSE"}])"));
  const RunResult r = env.run({"--pretty", "calendar", "SSE"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "[\n  {\n    \"exchange\": \"SSE\",\n    \"calDate\": \"20240102\",\n    \"isOpen\": true,\n"
            "    \"pretradeDate\": \"20240101\"\n  }\n]\n");
}

// No credentials are stored: each of these fails on its own argument, and nothing is sent.
TEST_F(Market, ArgumentErrorsComeBeforeTheClient) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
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
  for (const auto& c : cases) {
    const RunResult r = env.run(c.args);
    EXPECT_EQ(r.exit_code, 2) << joined(c.args);
    EXPECT_EQ(r.out, "") << joined(c.args);
    EXPECT_EQ(r.err, args_line(c.message)) << joined(c.args);
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Market, ANetworkFailureIsReadAgain) {
  store_token("T");
  server.enqueue(Reply::close());
  server.enqueue(Reply::close());
  server.enqueue(Reply::json(200, R"([{"market":"SH","count":1}])"));
  const RunResult r = env.run({"markets"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, R"([{"market":"SH","count":1}])"
                   "\n");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& req : seen) {
    EXPECT_EQ(req.target, "/open/v1/market/markets");
    EXPECT_EQ(req.header("Authorization"), "Bearer T");
  }
}

TEST_F(Market, ThreeNetworkFailuresEndTheRead) {
  store_token("T");
  server.set_default(Reply::close());
  const RunResult r = env.run({"symbols"});
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind(R"({"error":{"kind":"network","action":"retry_later",)", 0), 0u) << r.err;
  EXPECT_EQ(server.request_count(), 3u);
}

TEST_F(Market, AnAnswerOfNotFoundIsNotRepeated) {
  store_token("T");
  server.enqueue(Reply::json(404, R"({"title":"没有这个资源","errorCode":"NOT_FOUND"})"));
  const RunResult r = env.run({"calendar", "SSE"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(R"("status":404)"), std::string::npos) << r.err;
  EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(Market, RetryAfterIsWaitedBeforeTheNextAttempt) {
  store_token("T");
  std::mutex mu;
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  server.set_handler([&](const RecordedRequest&) -> std::optional<Reply> {
    std::lock_guard lock(mu);
    arrivals.push_back(std::chrono::steady_clock::now());
    if (arrivals.size() == 1) return Reply::json(429, "{}").with_header("Retry-After", "1");
    return Reply::json(200, "[]");
  });
  const RunResult r = env.run({"markets"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "[]\n");
  std::lock_guard lock(mu);
  ASSERT_EQ(arrivals.size(), 2u);
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(arrivals[1] - arrivals[0]).count(), 1000);
}

TEST_F(Market, ABodyThatIsNotTheRecordIsAnInternalError) {
  store_token("T");
  server.enqueue(Reply::json(200, R"([{"market":"SH"}])"));
  const RunResult r = env.run({"markets"});
  EXPECT_EQ(r.exit_code, 6);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(R"("message":"响应 JSON 解析失败: )"), std::string::npos) << r.err;
  EXPECT_EQ(server.request_count(), 1u);
}

}  // namespace
