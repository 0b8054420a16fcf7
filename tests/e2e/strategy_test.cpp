// The strategy reads through the built program against a fake platform: the
// request each sends, the document it prints, its argument checks (after the
// client, before anything is sent) and how its failures come back.
#include "command_rows.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

// The full path under /open/v1. The failed_read rows add query strings or sub-resources to it.
const std::string kStrategies = "/open/v1/research/strategies";
// A list answer with no items, no market_distribution and no status_counts members.
const std::string kEmptyList = R"({"page":1,"page_size":5,"total":0})";
// The printed form shows the missing members filled in: items as [], the two others as null. Keys
// are in ascending order.
const std::string kEmptyListOut =
    R"({"items":[],"market_distribution":null,"page":1,"page_size":5,"status_counts":null,"total":0})";

// Each entry gives the arguments, the data the platform answers, the request target expected and
// the printed line expected. The entries show the fixed query order (page, page_size, status, q,
// sort, order, with_metrics), percent-encoded UTF-8 and path segments, and integers printed as
// floats (1 to 1.0). Times are shown in +08:00: "2024-01-01 00:00:00" with no zone becomes
// 08:00+08:00, as does "2024-06-01T00:00:00Z". Unknown members are dropped from records but kept
// in maps such as status_counts and market_distribution.
TEST(Strategy, ReadsSendTheirRequestAndPrintTheirRecord) {
  // The definition, metrics and kline answers pass through whole, with keys sorted and nulls kept.
  // The nav, segments, trades and positions answers gain defaults when members are absent.
  const ResearchRead reads[] = {
      {{"strategy", "list"}, kEmptyList, "/research/strategies?page=1&page_size=5", kEmptyListOut},
      // Pairs go out in a fixed order whatever the order on the command line.
      {{"strategy", "list", "--with-metrics", "--order", "desc", "--sort", "total", "--q", "x", "--status", "实盘",
        "--page", "2", "--page-size", "1000"},
       R"({"total":1,"status_counts":{"实盘":1,"a":0},"page_size":1000,"page":2,)"
       R"("market_distribution":[{"market":"A","count":3,"b":1}],)"
       R"("items":[{"weight_type":"ts","status":"实盘","code":"S1","base_freq":"1d","description":"d","extra":1,)"
       R"("last_heartbeat":"2024-01-01 00:00:00","factor_count":3,)"
       R"("nav_preview":{"dates":["2024-01-02"],"nav":[1],"drawdown":[0]}}]})",
       "/research/strategies?page=2&page_size=1000&status=%E5%AE%9E%E7%9B%98&q=x&sort=total&order=desc"
       "&with_metrics=true",
       R"({"items":[{"base_freq":"1d","code":"S1","description":"d","memo":"","factor_count":3,"factor_route":null,)"
       R"("last_heartbeat":"2024-01-01T08:00:00+08:00","latest_weight_date":null,"problem_code":null,)"
       R"("problem_name":null,"problem_description":null,"metrics":null,)"
       R"("nav_preview":{"dates":["2024-01-02"],"drawdown":[0.0],"nav":[1.0],"oos_start":null},)"
       R"("outsample_sdt":null,"status":"实盘","tags":[],"weight_type":"ts"}],)"
       R"("market_distribution":[{"market":"A","b":1,"count":3}],"page":2,"page_size":1000,)"
       R"("status_counts":{"a":0,"实盘":1},"total":1})"},
      // Options given as empty texts are sent with empty values; q, sort and order are not judged.
      {{"strategy", "list", "--q", "", "--sort", "a&b", "--page-size", "1"},
       kEmptyList,
       "/research/strategies?page=1&page_size=1&q=&sort=a%26b",
       kEmptyListOut},
      {{"strategy", "list", "--status", "废弃"},
       kEmptyList,
       "/research/strategies?page=1&page_size=5&status=%E5%BA%9F%E5%BC%83",
       kEmptyListOut},
      // The code is tested trimmed but sent as typed, one path segment.
      {{"strategy", "get", " X "},
       R"({"code":" X ","base_freq":"1d","description":"d","status":"暂停","weight_type":"cs","recent_update":{},)"
       R"("update_time":"2024-06-01T00:00:00Z","tags":["t"]})",
       "/research/strategies/%20X%20",
       R"({"base_freq":"1d","code":" X ","death_time":null,"description":"d","memo":"","outsample_sdt":null,)"
       R"("recent_update":{"last_heartbeat":null,"latest_weight_date":null},"status":"暂停","tags":["t"],)"
       R"("update_time":"2024-06-01T08:00:00+08:00","weight_type":"cs"})"},
      {{"strategy", "metrics", "a/b?c"},
       R"({"b":null,"a":1})",
       "/research/strategies/a%2Fb%3Fc/metrics",
       R"({"a":1,"b":null})"},
      {{"strategy", "definition", "X"},
       R"([{"z":null,"y":{"d":2,"c":1}},null])",
       "/research/strategies/X/definition",
       R"([{"y":{"c":1,"d":2},"z":null},null])"},
      {{"strategy", "metrics", "X"}, "null", "/research/strategies/X/metrics", "null"},
      {{"strategy", "recent-eval", "X"},
       R"({"reason":"ok","is_good":true,"recent":{"b":1,"a":2}})",
       "/research/strategies/X/recent-eval",
       R"({"history":null,"history_ok":null,"is_good":true,"params":null,"reason":"ok","recent":{"a":2,"b":1},)"
       R"("recent_ok":null})"},
      {{"strategy", "nav", "X"},
       "{}",
       "/research/strategies/X/nav",
       R"({"dates":[],"drawdown":[],"nav":[],"oos_start":null})"},
      {{"strategy", "nav", "X"},
       R"({"oos_start":"2024-01-01","nav":[1,1.5],"drawdown":[0,-0.25],"dates":["a","b"]})",
       "/research/strategies/X/nav",
       R"({"dates":["a","b"],"drawdown":[0.0,-0.25],"nav":[1.0,1.5],"oos_start":"2024-01-01"})"},
      // A segment's other members follow its named ones, in ascending key order.
      {{"strategy", "segments", "X"},
       R"({"items":[{"sdt":"a","edt":"b","segment_name":"s","is_live":true,"z":1,"m":{"y":null,"x":2}}]})",
       "/research/strategies/X/segments",
       R"({"items":[{"edt":"b","is_live":true,"sdt":"a","segment_name":"s","m":{"x":2,"y":null},"z":1}]})"},
      {{"strategy", "segments", "X"}, "{}", "/research/strategies/X/segments", R"({"items":[]})"},
      {{"strategy", "periodic", "X"},
       R"({"monthly":{"2024":{"b":1,"a":2}}})",
       "/research/strategies/X/periodic",
       R"({"monthly":{"2024":{"a":2,"b":1}},"yearly":null})"},
      {{"strategy", "positions", "X"},
       R"({"items":[{"weight":1,"symbol":"600519","dt":"2024-01-02"}]})",
       "/research/strategies/X/positions",
       R"({"items":[{"dt":"2024-01-02","symbol":"600519","weight":1.0}]})"},
      {{"strategy", "latest-positions", "--weight-type", "cs"},
       R"({"items":[{"dt":"d","symbol":"s","weight":1,"strategy":"S1"},)"
       R"({"dt":"d","symbol":"t","weight":0.5,"strategy":"S2","update_time":"2024-01-01 00:00:00"}]})",
       "/research/strategies/positions/latest?weight_type=cs",
       R"({"items":[{"dt":"d","symbol":"s","weight":1.0,"strategy":"S1","update_time":null},)"
       R"({"dt":"d","symbol":"t","weight":0.5,"strategy":"S2","update_time":"2024-01-01T08:00:00+08:00"}]})"},
      {{"strategy", "latest-positions", "--weight-type", "ts"},
       "{}",
       "/research/strategies/positions/latest?weight_type=ts",
       R"({"items":[]})"},
      {{"strategy", "trades", "X"},
       R"({"items":[{"b":1,"a":null},3]})",
       "/research/strategies/X/trades",
       R"({"items":[{"a":null,"b":1},3]})"},
      {{"strategy", "trades", "X", "--kind", "loss", "--year", "2024"},
       "{}",
       "/research/strategies/X/trades?year=2024&kind=loss",
       R"({"items":[]})"},
      {{"strategy", "trades", "X", "--kind", "all"}, "{}", "/research/strategies/X/trades?kind=all", R"({"items":[]})"},
      {{"strategy", "trades", "X", "--kind", "win", "--year", ""},
       "{}",
       "/research/strategies/X/trades?year=&kind=win",
       R"({"items":[]})"},
      // Nothing of a K-line is removed: null members stay.
      {{"strategy", "kline", "A", "B#1"},
       R"({"k":null,"bars":[{"o":1,"c":null}]})",
       "/research/strategies/A/trades/B%231/kline",
       R"({"bars":[{"c":null,"o":1}],"k":null})"},
  };
  // Each entry is expanded into a full row and run on its own.
  for (const auto& read : reads) run_row(research_read(read));
}

// The same nav read as a compact one. Indentation is two spaces and each array element gets its
// own line. The filled-in members and the float form of 1.0 are unchanged.
TEST(Strategy, PrettyChangesOnlyTheLayout) {
  run_row({.args = {"strategy", "--pretty", "nav", "X"},
           .replies = {Reply::json(200, envelope(R"({"nav":[1],"dates":["a"]})"))},
           .seen = {{"GET", "/open/v1/research/strategies/X/nav"}},
           .out = "{\n  \"dates\": [\n    \"a\"\n  ],\n  \"drawdown\": [],\n  \"nav\": [\n    1.0\n  ],\n"
                  "  \"oos_start\": null\n}\n"});
}

// Every case expects exit code 2 and a one-line args error. No reply is queued for any of them.
TEST(Strategy, LocalChecksFailBeforeAnythingIsSent) {
  // One refused command line and the message it must produce.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // This list filter message is longer than the one the status write gives in
  // strategy_writes_test.cpp for the same three values.
  const std::string status_message = "status 仅接受 实盘|暂停|废弃；无效值会被后端静默当成空结果";
  // The match is exact and case-sensitive: "WIN", "" and "win " are all refused.
  const std::string kind_message = "kind 仅接受 win|loss|all；无效值会被后端静默忽略";
  // A status with a leading blank is refused because status is not trimmed. A code made only of
  // blanks, including U+3000 and a tab, counts as empty. For kline, the code is judged before
  // kline_key, and both are judged before any dot-segment check.
  const Case cases[] = {
      // Paging is judged before the status.
      {{"strategy", "list", "--page", "0", "--status", "bad"}, "page 必须 >= 1"},
      {{"strategy", "list", "--page-size", "0"}, "page-size 必须在 1..=1000"},
      {{"strategy", "list", "--page-size", "1001"}, "page-size 必须在 1..=1000"},
      {{"strategy", "list", "--status", " 实盘"}, status_message},
      {{"strategy", "list", "--status", ""}, status_message},
      {{"strategy", "list", "--status", "live"}, status_message},
      {{"strategy", "get", "  "}, "code 不得为空"},
      {{"strategy", "get", "\u3000\t"}, "code 不得为空"},
      {{"strategy", "metrics", ""}, "code 不得为空"},
      {{"strategy", "definition", " "}, "code 不得为空"},
      {{"strategy", "recent-eval", " "}, "code 不得为空"},
      {{"strategy", "nav", " "}, "code 不得为空"},
      {{"strategy", "segments", " "}, "code 不得为空"},
      {{"strategy", "periodic", " "}, "code 不得为空"},
      {{"strategy", "positions", " "}, "code 不得为空"},
      // The code is judged before the kind.
      {{"strategy", "trades", " ", "--kind", "bad"}, "code 不得为空"},
      {{"strategy", "trades", "X", "--kind", "WIN"}, kind_message},
      {{"strategy", "trades", "X", "--kind", ""}, kind_message},
      {{"strategy", "trades", "X", "--kind", "win "}, kind_message},
      {{"strategy", "kline", "", ""}, "code 不得为空"},
      {{"strategy", "kline", "X", " "}, "kline_key 不得为空"},
      // A dot segment would be folded into the parent resource on the way out.
      {{"strategy", "get", ".."}, R"(路径参数不能是 \".\" 或 \"..\")"},
      {{"strategy", "kline", "X", "."}, R"(路径参数不能是 \".\" 或 \"..\")"},
  };
  // Each case runs as a row with only its arguments, exit code and expected error line.
  for (const auto& c : cases) run_row({.args = c.args, .exit_code = 2, .err_line = args_line(c.message)});
}

// Read-only mode blocks writes only. This read goes out and prints exactly as it does without the
// mode.
TEST(Strategy, ReadsAreSentUnderReadOnlyMode) {
  // The request and output are the same as in the first list entry above, with the empty list
  // filled in.
  run_row({.args = {"strategy", "list"},
           .replies = {Reply::json(200, envelope(kEmptyList))},
           .seen = {{"GET", "/open/v1/research/strategies?page=1&page_size=5"}},
           .out = kEmptyListOut + "\n",
           .read_only = true});
}

// Each failed_read gives the arguments, the target and the reply repeated for every attempt. It
// also gives two numbers that follow the comments beside them: the attempts expected and the exit
// code. A busy gateway is tried 3 times and exits 5. A business error is tried once and exits 2,
// whether it comes as a 404 or as a non-zero code in a 200 envelope. Data missing a required field
// is tried once and exits 6 with nothing printed.
TEST(Strategy, FailedReads) {
  // The missing field named in each message is the first required member absent from the record's
  // data: recent_update, weight_type, weight, is_good.
  run_rows({
      // A gateway failure is repeated twice, then the third error is returned.
      failed_read({"strategy", "list"}, kStrategies + "?page=1&page_size=5", Reply::text(503, "busy"), 3, 5,
                  R"({"error":{"kind":"api","action":"retry_later",)"),
      // A business error that names bad parameters is returned at once.
      failed_read(
          {"strategy", "get", "X"}, kStrategies + "/X", Reply::json(404, R"({"code":40401,"msg":"策略不存在"})"), 1, 2,
          R"({"error":{"kind":"api","action":"fix_params","message":"策略不存在","status":404,"code":"40401",)"),
      // So is a non-zero envelope code in a 200 answer.
      failed_read({"strategy", "trades", "X"}, kStrategies + "/X/trades",
                  Reply::json(200, R"({"code":40001,"msg":"bad","data":null})"), 1, 2,
                  R"({"error":{"kind":"api","action":"fix_params","message":"bad","status":200,"code":"40001",)"),
      // Data that does not fit the record is not repeated and prints nothing.
      failed_read(
          {"strategy", "get", "X"}, kStrategies + "/X",
          Reply::json(200,
                      envelope(R"({"code":"X","base_freq":"1d","description":"d","status":"s","weight_type":"ts"})")),
          1, 6,
          R"({"error":{"kind":"internal","action":"internal","message":"研究信封 data 解析失败: missing field `recent_update`)"),
      failed_read(
          {"strategy", "list"}, kStrategies + "?page=1&page_size=5",
          Reply::json(200, envelope(R"({"page":1,"page_size":5,"total":1,"items":[{"code":"S","base_freq":"1d",)"
                                    R"("description":"d","status":"s"}]})")),
          1, 6,
          R"({"error":{"kind":"internal","action":"internal","message":"研究信封 data 解析失败: missing field `weight_type`)"),
      failed_read(
          {"strategy", "positions", "X"}, kStrategies + "/X/positions",
          Reply::json(200, envelope(R"({"items":[{"dt":"d","symbol":"s"}]})")), 1, 6,
          R"({"error":{"kind":"internal","action":"internal","message":"研究信封 data 解析失败: missing field `weight`)"),
      failed_read(
          {"strategy", "recent-eval", "X"}, kStrategies + "/X/recent-eval",
          Reply::json(200, envelope(R"({"reason":"r"})")), 1, 6,
          R"({"error":{"kind":"internal","action":"internal","message":"研究信封 data 解析失败: missing field `is_good`)"),
      // A segment keeps its unnamed members by key, so it must be an object.
      failed_read({"strategy", "segments", "X"}, kStrategies + "/X/segments",
                  Reply::json(200, envelope(R"({"items":[["b",true,"a","s"]]})")), 1, 6,
                  R"({"error":{"kind":"internal","action":"internal","message":"研究信封 data 解析失败: )"),
  });
}

// A closed connection counts as a network failure and the read is tried again. Three attempts in
// all are enough here, which matches the three tries of the busy-gateway case.
TEST(Strategy, AReadSucceedsAfterTwoNetworkFailures) {
  // Every attempt sends the identical request, with the same target.
  const Seen kline{"GET", "/open/v1/research/strategies/A/trades/B/kline"};
  // The third queued answer is the one printed. A kline answer is printed whole.
  run_row({.args = {"strategy", "kline", "A", "B"},
           .replies = {Reply::close(), Reply::close(), Reply::json(200, envelope(R"({"a":1})"))},
           .seen = {kline, kline, kline},
           .out = "{\"a\":1}\n"});
}

}  // namespace
