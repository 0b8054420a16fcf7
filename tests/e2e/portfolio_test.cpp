// The portfolio reads through the built program against a fake platform: the
// request each sends, every member of the printed documents (defaults and nulls
// included), the code check after the client, and how failures come back.
#include "command_table.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using brx::e2e::BrxEnv;
using brx::e2e::RunResult;
using brx::test::FakePlatform;
using brx::test::Reply;

std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += "[" + a + "] ";
  return out;
}

std::string envelope(const std::string& data) { return R"({"code":0,"msg":"ok","data":)" + data + "}"; }

// The members a detail must carry; the rest default.
const std::string kMeta =
    R"({"code":"P1","status":"已生成","base_market":"A","base_freq":"1d","price_field":"close",)"
    R"("rebalance_method":"m","lookback_days":20,"fee_bp":1,"digits":4,"symbol_count":2,"sdt":"s","edt":"e"})";
const std::string kMetaOut =
    R"({"code":"P1","description":"","status":"已生成","base_market":"A","base_freq":"1d","price_field":"close",)"
    R"("rebalance_method":"m","lookback_days":20,"config_hash":"","generated_at":"","fee_bp":1.0,"digits":4,)"
    R"("symbol_count":2,"sdt":"s","edt":"e"})";

class Portfolio : public ::testing::Test {
 protected:
  BrxEnv env;
  FakePlatform server;

  Portfolio() { env.set("BRX_BASE_URL", server.base_url()); }

  void store_token() { brx::e2e::store_token(env); }
};

TEST_F(Portfolio, ReadsSendTheirRequestAndPrintEveryMember) {
  store_token();
  struct Case {
    std::vector<std::string> args;
    std::string data;
    std::string target;  // after the base path
    std::string out;
  };
  const Case cases[] = {
      {{"portfolio", "list"}, "{}", "/research/portfolios", R"({"items":[]})"},
      {{"portfolio", "list"}, R"({"items":[]})", "/research/portfolios", R"({"items":[]})"},
      // A placeholder of a running creation: figures null, dates and description empty.
      {{"portfolio", "list"},
       R"({"items":[{"strategy_count":3,"symbol_count":0,"base_freq":"1d","base_market":"A","status":"生成中",)"
       R"("code":"P2"},{"code":"P1","description":"d","status":"已生成","base_market":"A","base_freq":"1d",)"
       R"("symbol_count":5,"strategy_count":2,"sdt":"2020-01-01","edt":"2024-01-01","annual_return":0.1,)"
       R"("sharpe":1,"max_drawdown":-0.2,"abs_return":0.5,"job_status":"done","job_error":"","x":1}]})",
       "/research/portfolios",
       R"({"items":[{"code":"P2","description":"","status":"生成中","base_market":"A","base_freq":"1d",)"
       R"("symbol_count":0,"strategy_count":3,"sdt":"","edt":"","annual_return":null,"sharpe":null,)"
       R"("max_drawdown":null,"abs_return":null,"job_status":null,"job_error":null},)"
       R"({"code":"P1","description":"d","status":"已生成","base_market":"A","base_freq":"1d","symbol_count":5,)"
       R"("strategy_count":2,"sdt":"2020-01-01","edt":"2024-01-01","annual_return":0.1,"sharpe":1.0,)"
       R"("max_drawdown":-0.2,"abs_return":0.5,"job_status":"done","job_error":""}]})"},
      // A detail with only its required members prints every default.
      {{"portfolio", "get", "P1"}, R"({"meta":)" + kMeta + R"(,"compare":{},"nav":{},"positions":{}})",
       "/research/portfolios/P1",
       R"({"meta":)" + kMetaOut +
           R"(,"strategies":[],"rebalance_dates":[],"latest_weights":[],"latest_weights_at":"","metrics":null,)"
           R"("compare_metrics":null,"compare":{"dates":[],"series":null},)"
           R"("nav":{"dates":[],"nav":[],"drawdown":[],"cum_return":[]},"monthly":[],"symbol_returns":[],)"
           R"("drawdowns":[],"verdict":null,"positions":{"dates":[],"symbols":[],"weights":null},"has_report":false})"},
      // The code is sent as typed (blanks and slashes stay inside one segment).
      {{"portfolio", "get", " P/1"},
       R"({"has_report":true,"positions":{"weights":{"b":[1],"a":[0.5]},"symbols":["s"],"dates":["d"]},)"
       R"("verdict":{"z":1,"a":null},"drawdowns":[{"depth":-0.1,"drawdown_days":3,"start":"a","end":"b"},)"
       R"({"depth":-0.2,"drawdown_days":4,"recover":"c","recover_days":5,"new_high_gap":6,"start":"x","end":"y"}],)"
       R"("symbol_returns":[{"ret":1,"symbol":"s"}],"monthly":[{"year":2024,"values":[0.1,null,2]},{"year":2023}],)"
       R"("nav":{"cum_return":[0],"drawdown":[0],"nav":[1],"dates":["d"]},)"
       R"("compare":{"series":{"b":[1],"a":[2]},"dates":["d"]},"compare_metrics":{"k":1},)"
       R"("metrics":{"b":2,"a":1},"latest_weights_at":"2024-01-01 00:00:00",)"
       R"("latest_weights":[{"weight":1,"symbol":"s"}],"rebalance_dates":["d"],)"
       R"("strategies":[{"weight":0.5,"strategy_id":"S1"}],"meta":)" +
           kMeta + "}",
       "/research/portfolios/%20P%2F1",
       R"({"meta":)" + kMetaOut +
           R"(,"strategies":[{"strategy_id":"S1","weight":0.5}],"rebalance_dates":["d"],)"
           R"("latest_weights":[{"symbol":"s","weight":1.0}],"latest_weights_at":"2024-01-01T08:00:00+08:00",)"
           R"("metrics":{"a":1,"b":2},"compare_metrics":{"k":1},"compare":{"dates":["d"],"series":{"a":[2],"b":[1]}},)"
           R"("nav":{"dates":["d"],"nav":[1.0],"drawdown":[0.0],"cum_return":[0.0]},)"
           R"("monthly":[{"year":2024,"values":[0.1,null,2.0]},{"year":2023,"values":[]}],)"
           R"("symbol_returns":[{"symbol":"s","ret":1.0}],)"
           R"("drawdowns":[{"start":"a","end":"b","recover":null,"depth":-0.1,"drawdown_days":3,"recover_days":null,)"
           R"("new_high_gap":null},{"start":"x","end":"y","recover":"c","depth":-0.2,"drawdown_days":4,)"
           R"("recover_days":5,"new_high_gap":6}],"verdict":{"a":null,"z":1},)"
           R"("positions":{"dates":["d"],"symbols":["s"],"weights":{"a":[0.5],"b":[1]}},"has_report":true})"},
  };
  std::size_t n = 0;
  for (const auto& c : cases) {
    server.enqueue(Reply::json(200, envelope(c.data)));
    const RunResult r = env.run(c.args);
    EXPECT_EQ(r.exit_code, 0) << joined(c.args) << r.err;
    EXPECT_EQ(r.err, "") << joined(c.args);
    EXPECT_EQ(r.out, c.out + "\n") << joined(c.args);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), ++n) << joined(c.args);
    EXPECT_EQ(seen.back().method, "GET") << joined(c.args);
    EXPECT_EQ(seen.back().target, "/open/v1" + c.target) << joined(c.args);
    EXPECT_EQ(seen.back().header("Authorization"), "Bearer T") << joined(c.args);
    EXPECT_EQ(seen.back().body, "") << joined(c.args);
  }
}

TEST_F(Portfolio, PrettyChangesOnlyTheLayout) {
  store_token();
  server.enqueue(Reply::json(200, envelope("{}")));
  const RunResult r = env.run({"--pretty", "portfolio", "list"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"items\": []\n}\n");
}

// Errors before any request: the client first (standard input is never read),
// then the code, then a creation whose definition lacks its portfolio code.
TEST_F(Portfolio, ErrorsBeforeAnythingIsSent) {
  struct Case {
    std::vector<std::string> args;
    bool with_token;
    int exit_code;
    std::string err;
  };
  const std::string no_credentials = R"({"error":{"kind":"config","action":"fix_auth","message":"缺少 credentials")";
  const Case cases[] = {
      {{"portfolio", "get", "  "}, false, 3, no_credentials},
      {{"portfolio", "create"}, false, 3, no_credentials},
      {{"portfolio", "list"}, false, 3, no_credentials},
      {{"portfolio", "get", "  "}, true, 2,
       R"({"error":{"kind":"args","action":"fix_params","message":"code 不得为空"}})"
       "\n"},
      {{"portfolio", "get", "\u3000"}, true, 2,
       R"({"error":{"kind":"args","action":"fix_params","message":"code 不得为空"}})"
       "\n"},
      {{"portfolio", "get", "."}, true, 2,
       R"({"error":{"kind":"args","action":"fix_params","message":"路径参数不能是 \".\" 或 \"..\""}})"
       "\n"},
      {{"portfolio", "create"}, true, 2,
       R"({"error":{"kind":"args","action":"fix_params","message":"portfolio_code 必须是非空且无首尾空格的字符串"}})"
       "\n"},
  };
  for (const auto& c : cases) {
    if (c.with_token) store_token();
    const RunResult r = env.run(c.args, R"({"code":"P9"})");
    EXPECT_EQ(r.exit_code, c.exit_code) << joined(c.args);
    EXPECT_EQ(r.out, "") << joined(c.args);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << joined(c.args) << r.err;
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Portfolio, FailedReads) {
  store_token();
  struct Case {
    std::vector<std::string> args;
    Reply reply;  // given to every attempt
    std::size_t attempts;
    int exit_code;
    std::string err_start;
  };
  const Case cases[] = {
      // Generating or failed portfolios answer 404 too: not repeated.
      {{"portfolio", "get", "P1"}, Reply::json(404, R"({"code":40401,"msg":"组合不存在"})"), 1, 2,
       R"({"error":{"kind":"api","action":"fix_params","message":"组合不存在","status":404,"code":"40401",)"},
      // A business code marked for a later read is repeated twice.
      {{"portfolio", "list"}, Reply::json(200, R"({"code":42201,"msg":"稍后","data":null})"), 3, 5,
       R"({"error":{"kind":"api","action":"retry_later","message":"稍后","status":200,"code":"42201",)"},
      {{"portfolio", "list"},
       Reply::json(200, envelope(R"({"items":[{"code":"P","status":"s","base_market":"A","base_freq":"1d",)"
                                 R"("strategy_count":1}]})")),
       1, 6,
       R"({"error":{"kind":"internal","action":"internal","message":"研究信封 data 解析失败: missing field `symbol_count`)"},
      {{"portfolio", "list"},
       Reply::json(200, envelope(R"({"items":[{"code":"P","status":"s","base_market":"A","base_freq":"1d",)"
                                 R"("symbol_count":-1,"strategy_count":1}]})")),
       1, 6, R"({"error":{"kind":"internal","action":"internal","message":"研究信封 data 解析失败: )"},
      {{"portfolio", "get", "P1"},
       Reply::json(200, envelope(R"({"meta":)" + kMeta + R"(,"compare":{},"positions":{}})")), 1, 6,
       R"({"error":{"kind":"internal","action":"internal","message":"研究信封 data 解析失败: missing field `nav`)"},
      {{"portfolio", "get", "P1"}, Reply::json(200, "not json"), 1, 6,
       R"({"error":{"kind":"internal","action":"internal","message":"研究信封解析失败: )"},
  };
  std::size_t total = 0;
  for (const auto& c : cases) {
    server.set_default(c.reply);
    const RunResult r = env.run(c.args);
    total += c.attempts;
    EXPECT_EQ(r.exit_code, c.exit_code) << joined(c.args) << r.err;
    EXPECT_EQ(r.out, "") << joined(c.args);
    EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << joined(c.args) << r.err;
    EXPECT_EQ(server.request_count(), total) << joined(c.args);
  }
}

}  // namespace
