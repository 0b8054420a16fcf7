// The factor-route commands through the built program against a fake platform:
// the list and its read retry, and the deletion with its flags, its blank-code
// check, the read-only gate that a dry run passes, and the guardrail refusals.
#include "command_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

// The input record has its members out of order, an unknown "other" member, and no
// failure_scenarios, tags or creator. Its time is in UTC; kRouteOut below is what the program
// prints for it.
const std::string kRouteIn =
    R"({"create_time":"2024-03-01T12:00:00Z","description":"量价","market_mechanism":"m","why_effective":"w",)"
    R"("economic_logic":"e","key_inspect":"k","compute_engine":"polars","name":"动量","code":"R1","other":0})";
// Expected print of kRouteIn: members in declared order, "other" dropped, failure_scenarios and
// tags filled as empty arrays, creator as null, and the time moved to +08:00, so 12:00:00Z becomes
// 20:00:00+08:00.
const std::string kRouteOut =
    R"({"code":"R1","name":"动量","compute_engine":"polars","key_inspect":"k","economic_logic":"e",)"
    R"("why_effective":"w","market_mechanism":"m","failure_scenarios":[],"description":"量价","tags":[],)"
    R"("creator":null,"create_time":"2024-03-01T20:00:00+08:00"})";
// A record with every member set, already in declared order and carrying an offset time.
const std::string kFullRouteIn =
    R"({"code":"R2","name":"n","compute_engine":"c","key_inspect":"k","economic_logic":"e","why_effective":"w",)"
    R"("market_mechanism":"m","failure_scenarios":["f1","f2"],"description":"d","tags":["t"],"creator":"me",)"
    R"("create_time":"2024-03-01T00:00:00+08:00"})";
// Identical to kFullRouteIn, so a complete record already in print order passes through unchanged,
// its +08:00 time included.
const std::string kFullRouteOut =
    R"({"code":"R2","name":"n","compute_engine":"c","key_inspect":"k","economic_logic":"e","why_effective":"w",)"
    R"("market_mechanism":"m","failure_scenarios":["f1","f2"],"description":"d","tags":["t"],"creator":"me",)"
    R"("create_time":"2024-03-01T00:00:00+08:00"})";

// Every row sends the same bodiless GET and only the replies differ; the count of recorded GETs
// shows how many attempts a read makes.
TEST(FactorRoutes, List) {
  // An empty body and no content type, unlike the deletes and gift writes, which declare JSON.
  const Seen get{"GET", "/open/v1/research/factor-routes", "", std::nullopt};
  // The printed page puts items before total whatever order the reply uses, and a missing items
  // list prints as []. A 503 is read again, and three lost connections end in exit 5. A business
  // code inside a 200 envelope is tried once and exits 3, with the code printed as a string. A
  // data object without total fails parsing with exit 6.
  const std::vector<Row> cases = {
      {.name = "list, members in declared order and defaults filled",
       .args = {"factor-routes", "list"},
       .replies = {Reply::json(200, envelope(R"({"total":2,"items":[)" + kRouteIn + "," + kFullRouteIn + "]}"))},
       .seen = {get},
       .out = R"({"items":[)" + kRouteOut + "," + kFullRouteOut + "],\"total\":2}\n"},
      {.name = "a list without items, under read-only",
       .args = {"factor-routes", "list"},
       .replies = {Reply::json(200, envelope(R"({"total":0})"))},
       .seen = {get},
       .out = "{\"items\":[],\"total\":0}\n",
       .read_only = true},
      {.name = "read again after a busy answer",
       .args = {"factor-routes", "list"},
       .replies = {Reply::json(503, R"({"code":50301,"msg":"忙"})"), Reply::json(200, envelope(R"({"total":0})"))},
       .seen = {get, get},
       .out = "{\"items\":[],\"total\":0}\n"},
      {.name = "three lost connections end the read",
       .args = {"factor-routes", "list"},
       .replies = {Reply::close(), Reply::close(), Reply::close()},
       .seen = {get, get, get},
       .exit_code = 5,
       .err_starts = R"({"error":{"kind":"network","action":"retry_later",)"},
      {.name = "a business error in the envelope is not repeated",
       .args = {"factor-routes", "list"},
       .replies = {Reply::json(200, R"({"code":40301,"msg":"无权","data":null})")},
       .seen = {get},
       .exit_code = 3,
       .err_has = {R"("message":"无权","status":200,"code":"40301")"}},
      {.name = "a total that is missing",
       .args = {"factor-routes", "list"},
       .replies = {Reply::json(200, envelope(R"({"items":[]})"))},
       .seen = {get},
       .exit_code = 6,
       .err_has = {R"("message":"研究信封 data 解析失败: )", "total"}},
  };
  run_rows(cases);
}

// Deletion rows: the query each flag adds, the local checks on the code and their place before the
// read-only gate, and how refusals and lost answers map to exit codes.
TEST(FactorRoutes, Delete) {
  // The reply lists its members in reverse order; deleted_out shows the order the program prints.
  const std::string deleted_in =
      R"({"orphaned_factors":3,"failed_mining_runs":["m9"],"mining_runs":2,"dry_run":false,"deleted":true,)"
      R"("route_code":"R1"})";
  const std::string deleted_out =
      R"({"route_code":"R1","deleted":true,"dry_run":false,"mining_runs":2,"failed_mining_runs":["m9"],)"
      R"("orphaned_factors":3})";
  // The dry-run reply, with deleted false and dry_run true, already in print order.
  const std::string forecast_in =
      R"({"route_code":"R1","deleted":false,"dry_run":true,"mining_runs":5,"failed_mining_runs":[],"orphaned_factors":0})";
  // rest is the code as the path must carry it, already percent-encoded, followed by any query
  // string.
  const auto del = [](const std::string& rest) {
    return Seen{"DELETE", "/open/v1/research/factor-routes/" + rest, "", std::nullopt};
  };
  // The start of the remediation that only the guardrail refusals carry, here codes 40907 and
  // 40906; the 404 row checks that it is absent.
  const std::string guardrail = R"("remediation":{"howTo":"这是可越过的软护栏，不是死角)";

  // Whatever the command-line order, force comes before dry_run in the query. A dry run passes the
  // read-only gate, but --force is refused with exit 8. A blank code fails with exit 2 even under
  // read-only, so that check runs first. The code travels as one segment with its blanks, slash
  // and question mark escaped, while ".." is refused before sending. A lost connection on a dry
  // run is still reported as a write to check: one DELETE is recorded even though a spare success
  // is queued.
  const std::vector<Row> cases = {
      {.name = "delete",
       .args = {"factor-routes", "delete", "R1"},
       .replies = {Reply::json(200, envelope(deleted_in))},
       .seen = {del("R1")},
       .out = deleted_out + "\n"},
      {.name = "both flags in their order",
       .args = {"--pretty", "factor-routes", "delete", "R1", "--dry-run", "--force"},
       .replies = {Reply::json(200, envelope(forecast_in))},
       .seen = {del("R1?force=true&dry_run=true")},
       .out = "{\n  \"route_code\": \"R1\",\n  \"deleted\": false,\n  \"dry_run\": true,\n  \"mining_runs\": 5,\n"
              "  \"failed_mining_runs\": [],\n  \"orphaned_factors\": 0\n}\n"},
      {.name = "force alone",
       .args = {"factor-routes", "delete", "R1", "--force"},
       .replies = {Reply::json(200, envelope(deleted_in))},
       .seen = {del("R1?force=true")},
       .out = deleted_out + "\n"},
      {.name = "a dry run is sent under read-only",
       .args = {"factor-routes", "delete", "R1", "--dry-run"},
       .replies = {Reply::json(200, envelope(forecast_in))},
       .seen = {del("R1?dry_run=true")},
       .out = R"({"route_code":"R1","deleted":false,"dry_run":true,"mining_runs":5,"failed_mining_runs":[],)"
              R"("orphaned_factors":0})"
              "\n",
       .read_only = true},
      {.name = "a deletion is refused under read-only",
       .args = {"factor-routes", "delete", "R1", "--force"},
       .exit_code = 8,
       .err_starts = kReadOnly,
       .read_only = true},
      {.name = "a blank code comes before the gate",
       .args = {"factor-routes", "delete", " \t"},
       .exit_code = 2,
       .err_line = args_line("code 不得为空"),
       .read_only = true},
      {.name = "the code stays one segment, untrimmed",
       .args = {"factor-routes", "delete", " a/b?c "},
       .replies = {Reply::json(200, envelope(deleted_in))},
       .seen = {del("%20a%2Fb%3Fc%20")},
       .out = deleted_out + "\n"},
      {.name = "a code that would name the whole list",
       .args = {"factor-routes", "delete", ".."},
       .exit_code = 2,
       .err_has = {R"("kind":"args")"}},
      {.name = "factors still on the route",
       .args = {"factor-routes", "delete", "R1"},
       .replies = {Reply::json(409, R"({"code":40907,"msg":"路线名下仍有因子"})")},
       .seen = {del("R1")},
       .exit_code = 7,
       .err_has = {R"("message":"路线名下仍有因子","status":409,"code":"40907")", guardrail,
                   R"("why":"这条路线名下还有因子)"}},
      {.name = "a recent write in a run folder, refused to a dry run",
       .args = {"factor-routes", "delete", "R1", "--dry-run"},
       .replies = {Reply::json(200, R"({"code":40906,"msg":"目录最近有写入","data":null})")},
       .seen = {del("R1?dry_run=true")},
       .exit_code = 7,
       .err_has = {R"("code":"40906")", guardrail, R"("why":"后端看到目标目录最近有写入)"},
       .read_only = true},
      {.name = "other refusals carry no guardrail",
       .args = {"factor-routes", "delete", "R1"},
       .replies = {Reply::json(404, R"({"code":40401,"msg":"路线不存在"})")},
       .seen = {del("R1")},
       .exit_code = 2,
       .err_line = R"({"error":{"kind":"api","action":"fix_params","message":"路线不存在","status":404,"code":"40401",)"
                   R"("retryable":false}})"
                   "\n",
       .err_lacks = {"remediation"}},
      {.name = "a lost connection of a dry run is an outcome to check, not repeated",
       .args = {"factor-routes", "delete", "R1", "--dry-run"},
       .replies = {Reply::close()},
       .spare = {Reply::json(200, envelope(forecast_in))},
       .seen = {del("R1?dry_run=true")},
       .exit_code = 7,
       .err_has = {R"({"error":{"kind":"network","action":"check_existing",)", write_lost("brx factor-routes list")},
       .read_only = true},
      {.name = "an answer cut short after a deletion",
       .args = {"factor-routes", "delete", "R1"},
       .replies = {Reply::cut_body(200, envelope(deleted_in), 5)},
       .seen = {del("R1")},
       .exit_code = 7,
       .err_has = {R"("message":"读取响应失败: )", write_lost("brx factor-routes list")}},
  };
  run_rows(cases);
}

// A deletion answered without telling whether it happened is checked, never sent again;
// that doubt outweighs the guardrail's advice even on a guardrail's code.
TEST(FactorRoutes, ADeleteWhoseAnswerCannotTellIsChecked) {
  // The DELETE path with no query, expected exactly once in every row of this test.
  const Seen del{"DELETE", "/open/v1/research/factor-routes/R1", "", std::nullopt};
  // A success body with only three members, queued as the answer a row could otherwise have
  // received.
  const Reply deleted = Reply::json(200, envelope(R"({"route_code":"R1","deleted":true,"dry_run":false})"));
  // write_answered_unknown takes a base row, the success reply and the command offered for
  // checking, and returns rows that this test extends by one.
  std::vector<Row> rows = write_answered_unknown({.args = {"factor-routes", "delete", "R1"}, .seen = {del}}, deleted,
                                                 "brx factor-routes list");
  // 40906 is a guardrail code in the Delete rows, but here the 503 status decides the outcome:
  // exit 7, action check_existing, not retryable, and a remediation about the 503. The spare
  // success is left unused.
  rows.push_back({.name = "a guardrail's code answered 503",
                  .args = {"factor-routes", "delete", "R1"},
                  .replies = {Reply::json(503, R"({"code":40906,"msg":"最近有写入"})")},
                  .spare = {deleted},
                  .seen = {del},
                  .exit_code = 7,
                  .err_starts = R"({"error":{"kind":"api","action":"check_existing","message":"最近有写入",)"
                                R"("status":503,"code":"40906","retryable":false,)"
                                R"("remediation":{"howTo":"平台对写请求回了 HTTP 503，)",
                  .err_has = {write_lost("brx factor-routes list")},
                  .err_lacks = {"软护栏"}});
  run_rows(rows);
}

}  // namespace
