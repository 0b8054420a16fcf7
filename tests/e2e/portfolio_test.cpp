// The portfolio reads through the built program against a fake platform: the
// request each sends, every member of the printed documents (defaults and nulls
// included), the code check after the client, and how failures come back.
#include "command_rows.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

// Path that both the list and the detail reads go to; a detail appends a slash and the code, as in
// kPortfolios + "/P1" in the failure rows.
const std::string kPortfolios = "/open/v1/research/portfolios";

// The members a detail must carry; the rest default.
const std::string kMeta =
    R"({"code":"P1","status":"已生成","base_market":"A","base_freq":"1d","price_field":"close",)"
    R"("rebalance_method":"m","lookback_days":20,"fee_bp":1,"digits":4,"symbol_count":2,"sdt":"s","edt":"e"})";
// kMeta as printed. Members come in a fixed order, not in kMeta's order. description, config_hash
// and generated_at are absent from kMeta and come out as empty strings. The integer fee_bp 1
// prints as 1.0, while lookback_days, digits and symbol_count stay integers.
const std::string kMetaOut =
    R"({"code":"P1","description":"","status":"已生成","base_market":"A","base_freq":"1d","price_field":"close",)"
    R"("rebalance_method":"m","lookback_days":20,"config_hash":"","generated_at":"","fee_bp":1.0,"digits":4,)"
    R"("symbol_count":2,"sdt":"s","edt":"e"})";

// Each row gives the command's arguments, the data the fake platform answers with, the request
// path and the exact document expected on standard output. Paths here are written without the
// /open/v1 prefix that the other tests spell out.
TEST(Portfolio, ReadsSendTheirRequestAndPrintEveryMember) {
  // An empty object and an empty items list print the same. Unknown members such as "x" are
  // dropped. Keys of metrics, series, weights and verdict come out ascending. Integers in typed
  // figures (sharpe 1, ret 1, nav 1) print with a decimal point. Absent optional members print as
  // null or as empty lists, as the 2023 monthly row without values shows. The timestamp 2024-01-01
  // 00:00:00 is taken as UTC and printed as 08:00 at +08:00.
  const ResearchRead reads[] = {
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
      {{"portfolio", "get", "P1"},
       R"({"meta":)" + kMeta + R"(,"compare":{},"nav":{},"positions":{}})",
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
  // research_read turns each read into a full Row before it is run.
  for (const auto& read : reads) run_row(research_read(read));
}

// The list is answered with an empty data object, which compact output prints as {"items":[]}.
// Here it comes out indented by two spaces, with a trailing newline.
TEST(Portfolio, PrettyChangesOnlyTheLayout) {
  // --pretty is given before the command name here and after it in the whoami rows, so both
  // positions are accepted.
  run_row({.args = {"--pretty", "portfolio", "list"},
           .replies = {Reply::json(200, envelope("{}"))},
           .seen = {{"GET", "/open/v1/research/portfolios"}},
           .out = "{\n  \"items\": []\n}\n"});
}

// Errors before any request: the code, then a creation whose definition lacks its
// portfolio code (standard input is read only by the creation).
TEST(Portfolio, ErrorsBeforeAnythingIsSent) {
  // Each case fails with exit code 2 and its message on one argument-error line.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The ideographic space U+3000 counts as blank just like ASCII spaces, and a bare "." is refused
  // as a path segment instead of being sent.
  const Case cases[] = {
      {{"portfolio", "get", "  "}, "code 不得为空"},
      {{"portfolio", "get", "\u3000"}, "code 不得为空"},
      {{"portfolio", "get", "."}, R"(路径参数不能是 \".\" 或 \"..\")"},
      {{"portfolio", "create"}, "portfolio_code 必须是非空且无首尾空格的字符串"},
  };
  for (const auto& c : cases) {
    // Every case gets the same standard input, whose key is code rather than portfolio_code, so
    // only the creation trips on it. No replies and no requests are listed, since each case stops
    // before anything is sent.
    run_row({.args = c.args, .stdin_text = R"({"code":"P9"})", .exit_code = 2, .err_line = args_line(c.message)});
  }
}

// failed_read takes the command, the target path, the reply, the number of attempts expected, the
// exit code and the start of the error line. 404 and 42201 are api errors: exit 2 after one
// attempt, and exit 5 after three. Undecodable data is internal, with exit 6.
TEST(Portfolio, FailedReads) {
  // The last four rows show what counts as undecodable: a list item missing symbol_count, a
  // negative symbol_count, and a detail missing nav. A body that is not JSON fails at the envelope
  // rather than at its data.
  run_rows({
      // Generating or failed portfolios answer 404 too: not repeated.
      failed_read(
          {"portfolio", "get", "P1"}, kPortfolios + "/P1", Reply::json(404, R"({"code":40401,"msg":"组合不存在"})"), 1,
          2, R"({"error":{"kind":"api","action":"fix_params","message":"组合不存在","status":404,"code":"40401",)"),
      // A business code marked for a later read is repeated twice.
      failed_read({"portfolio", "list"}, kPortfolios, Reply::json(200, R"({"code":42201,"msg":"稍后","data":null})"), 3,
                  5, R"({"error":{"kind":"api","action":"retry_later","message":"稍后","status":200,"code":"42201",)"),
      failed_read(
          {"portfolio", "list"}, kPortfolios,
          Reply::json(200, envelope(R"({"items":[{"code":"P","status":"s","base_market":"A","base_freq":"1d",)"
                                    R"("strategy_count":1}]})")),
          1, 6,
          R"({"error":{"kind":"internal","action":"internal","message":"研究信封 data 解析失败: missing field `symbol_count`)"),
      failed_read({"portfolio", "list"}, kPortfolios,
                  Reply::json(200, envelope(R"({"items":[{"code":"P","status":"s","base_market":"A","base_freq":"1d",)"
                                            R"("symbol_count":-1,"strategy_count":1}]})")),
                  1, 6, R"({"error":{"kind":"internal","action":"internal","message":"研究信封 data 解析失败: )"),
      failed_read(
          {"portfolio", "get", "P1"}, kPortfolios + "/P1",
          Reply::json(200, envelope(R"({"meta":)" + kMeta + R"(,"compare":{},"positions":{}})")), 1, 6,
          R"({"error":{"kind":"internal","action":"internal","message":"研究信封 data 解析失败: missing field `nav`)"),
      failed_read({"portfolio", "get", "P1"}, kPortfolios + "/P1", Reply::json(200, "not json"), 1, 6,
                  R"({"error":{"kind":"internal","action":"internal","message":"研究信封解析失败: )"),
  });
}

}  // namespace
