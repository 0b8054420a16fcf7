// brx mine and brx explore through the built program against a fake platform:
// the route check (and read-only refusal) before a paid start, the problem read
// of an exploration, the bodies and queries sent, what is printed, and that a
// start is sent once while the run reads (the polls included) are read again.
#include "command_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

// The factor-route list with routes of these codes.
Reply routes(const std::vector<std::string>& codes) {
  // The items, joined by commas in the order given.
  std::string items;
  for (const auto& code : codes) {
    // A comma goes before every item but the first.
    if (!items.empty()) items += ",";
    items += R"({"code":")" + code +
             R"(","name":"n","compute_engine":"e","key_inspect":"k","economic_logic":"l","why_effective":"w",)"
             R"("market_mechanism":"m","description":"d","create_time":"2024-01-01 00:00:00"})";
  }
  // total is the number of codes, so routes({}) gives an empty list with total 0, which any route
  // code fails against.
  return Reply::json(200, envelope(R"({"items":[)" + items + R"(],"total":)" + std::to_string(codes.size()) + "}"));
}
// The request every start makes first once its arguments pass, with an empty body.
const Seen kRouteList{"GET", "/open/v1/research/factor-routes", ""};

// The reply to any problem lookup. A row gets it whatever code was asked for, so the "a/b" row is
// answered with P1.
Reply problem_p1() {
  return Reply::json(200, envelope(R"({"code":"P1","dataset":"stock","description":"","editable":true,"freq":"1d",)"
                                   R"("name":"n","source":"user","problem_type":"alpha","type_label":"l"})"));
}

// A raw run page: its "extra" member is unknown, and createdAt has no zone.
const std::string kRunPage =
    R"({"page":2,"size":1,"total":3,"extra":0,"items":[{"fcRunId":"F1","routeCode":"R1","status":"done",)"
    R"("statusText":"完成","done":true,"ok":false,"errorCode":"E1","createdAt":"2024-01-01 00:00:00"}]})";
// What kRunPage prints as: "extra" is dropped, errorMessage, resultPath and finishedAt print as
// null, and createdAt "2024-01-01 00:00:00" is read as UTC and printed as 08:00:00+08:00.
const std::string kRunPagePrinted =
    R"({"page":2,"size":1,"total":3,"items":[{"fcRunId":"F1","routeCode":"R1","status":"done","statusText":"完成",)"
    R"("done":true,"ok":false,"errorCode":"E1","errorMessage":null,"resultPath":null,)"
    R"("createdAt":"2024-01-01T08:00:00+08:00","finishedAt":null}]})"
    "\n";

// A start reads the route list and then posts, and exit codes sort the failures. 2 is a bad or
// unknown route, 8 is read-only, 7 is an answer lost after sending, 5 is a 503 that is not retried
// and 6 is an answer missing `status`.
TEST(MineExplore, MineStart) {
  // The one body a mine start sends: only the route code, as typed.
  const Seen start{"POST", "/open/v1/strategy/miner/runs", R"({"routeCode":"R1"})", kJson};
  // The ack has members out of order plus an unknown "x". Both rows print fcRunId, status,
  // routeCode, with "x" gone.
  const std::string ack = R"({"status":"queued","routeCode":"R1","fcRunId":"F1","x":1})";
  // Where a row has a `spare` reply, it proves that no second start was sent: it would only be
  // taken by an extra request.
  run_rows({
      {.args = {"mine", "start", "--route", "R1"},
       .replies = {routes({"R0", "R1"}), Reply::json(200, ack)},
       .seen = {kRouteList, start},
       .out = R"({"fcRunId":"F1","status":"queued","routeCode":"R1"})"
              "\n"},
      // An answer without routeCode (or with null) prints exactly two members.
      {.args = {"mine", "start", "--route", "R1"},
       .replies = {routes({"R1"}), Reply::json(200, R"({"fcRunId":"F1","status":"queued","routeCode":null})")},
       .seen = {kRouteList, start},
       .out = R"({"fcRunId":"F1","status":"queued"})"
              "\n"},
      {.args = {"mine", "start", "--route", " \t"}, .exit_code = 2, .err_line = args_line("route 不得为空")},
      // The route is compared byte for byte, blanks and letter case included.
      {.args = {"mine", "start", "--route", " R1 "},
       .replies = {routes({"R1"})},
       .seen = {kRouteList},
       .exit_code = 2,
       .err_line = args_line("route 不存在:  R1 ；请先用 `brx factor-routes list` 获取有效 code")},
      {.args = {"mine", "start", "--route", "r1"},
       .replies = {routes({"R1"})},
       .seen = {kRouteList},
       .exit_code = 2,
       .err_line = args_line("route 不存在: r1；请先用 `brx factor-routes list` 获取有效 code")},
      {.args = {"mine", "start", "--route", "R1"},
       .replies = {routes({})},
       .seen = {kRouteList},
       .exit_code = 2,
       .err_line = args_line("route 不存在: R1；请先用 `brx factor-routes list` 获取有效 code")},
      // Under read-only nothing at all is asked, not even the route list; a blank route still comes first.
      {.args = {"mine", "start", "--route", "R1"}, .exit_code = 8, .err_starts = kReadOnly, .read_only = true},
      {.args = {"mine", "start", "--route", ""},
       .exit_code = 2,
       .err_line = args_line("route 不得为空"),
       .read_only = true},
      // The route list is a read: a lost connection is tried again.
      {.args = {"mine", "start", "--route", "R1"},
       .replies = {Reply::close(), routes({"R1"}), Reply::json(200, ack)},
       .seen = {kRouteList, kRouteList, start},
       .out = R"({"fcRunId":"F1","status":"queued","routeCode":"R1"})"
              "\n"},
      // The start is sent once: a lost answer is to be checked, a refusal is returned.
      {.args = {"mine", "start", "--route", "R1"},
       .replies = {routes({"R1"}), Reply::close()},
       .spare = {Reply::json(200, ack)},
       .seen = {kRouteList, start},
       .exit_code = 7,
       .err_has = {write_lost("brx mine runs --status active")}},
      {.args = {"mine", "start", "--route", "R1"},
       .replies = {routes({"R1"}), Reply::cut_body(200, ack, 3)},
       .seen = {kRouteList, start},
       .exit_code = 7,
       .err_has = {write_lost("brx mine runs --status active")}},
      {.args = {"mine", "start", "--route", "R1"},
       .replies = {routes({"R1"}), Reply::json(503, R"({"title":"忙","errorCode":"BUSY"})")},
       .spare = {Reply::json(200, ack)},
       .seen = {kRouteList, start},
       .exit_code = 5,
       .err_starts = R"({"error":{"kind":"api","action":"retry_later","message":"忙","status":503,"code":"BUSY")"},
      {.args = {"mine", "start", "--route", "R1"},
       .replies = {routes({"R1"}), Reply::json(200, R"({"fcRunId":"F1"})")},
       .seen = {kRouteList, start},
       .exit_code = 6,
       .err_has = {R"("message":"响应 JSON 解析失败: missing field `status`)"}},
  });
}

// A paid start answered without telling whether the job was taken is checked, never
// sent again; the route list before it is a read and is repeated as reads are.
TEST(MineExplore, AStartWhoseAnswerCannotTellIsChecked) {
  // Every row of this test expects exactly one start request with this body.
  const Seen start{"POST", "/open/v1/strategy/miner/runs", R"({"routeCode":"R1"})", kJson};
  // The reply a repeated start would get. It goes where a second start would take it, so receiving
  // it would show the write was sent again.
  const Reply ack = Reply::json(200, R"({"fcRunId":"F1","status":"queued","routeCode":"R1"})");
  // The shared helper expands this base row into rows whose start answer cannot tell whether the
  // job was taken. It is given the route-list reply, the two requests, this ack and the command
  // the error must point to.
  std::vector<Row> rows = write_answered_unknown(
      {.args = {"mine", "start", "--route", "R1"}, .replies = {routes({"R1"})}, .seen = {kRouteList, start}}, ack,
      "brx mine runs --status active");
  // Both 503 replies are empty. The first, on the route list, is read again; the second, on the
  // start, ends the run with retryable false and a pointer to check the active runs.
  rows.push_back({.name = "a route list answered 503 is read again, the start answered 503 is not sent again",
                  .args = {"mine", "start", "--route", "R1"},
                  .replies = {Reply::text(503, ""), routes({"R1"}), Reply::text(503, "")},
                  .spare = {ack},
                  .seen = {kRouteList, kRouteList, start},
                  .exit_code = 5,
                  .err_has = {R"("status":503,"retryable":false,)", write_lost("brx mine runs --status active")}});
  // All rows, the helper's and this one, run in turn.
  run_rows(rows);
}

// An exploration start makes three requests in order: route list, problem lookup, then the post.
// Argument blanks are refused before all three. An unknown route stops after the list, and an
// unknown problem stops after the lookup.
TEST(MineExplore, ExploreStart) {
  // The lookup of problem P1, with an empty body.
  const Seen problem{"GET", "/open/v1/research/problems/P1", ""};
  // The start carries its options as a JSON body, so each row gives only the body it expects.
  const auto start = [](const std::string& body) { return Seen{"POST", "/open/v1/strategy/explore", body, kJson}; };
  // Printed unchanged, since it already holds just fcRunId then status.
  const std::string ack = R"({"fcRunId":"F2","status":"queued"})";
  run_rows({
      {.args = {"explore", "start", "--problem", "P1", "--route", "R1"},
       .replies = {routes({"R1"}), problem_p1(), Reply::json(200, ack)},
       .seen = {kRouteList, problem, start(R"({"problemCode":"P1","routeCode":"R1"})")},
       .out = ack + "\n"},
      // Given options are sent even when empty, never trimmed, keys in ascending order.
      {.args = {"explore", "start", "--tool-call-id", " t 1 ", "--route", "R1", "--conversation-id", "", "--problem",
                "P1"},
       .replies = {routes({"R1"}), problem_p1(), Reply::json(200, ack)},
       .seen = {kRouteList, problem,
                start(R"({"conversationId":"","problemCode":"P1","routeCode":"R1","toolCallId":" t 1 "})")},
       .out = ack + "\n"},
      {.args = {"explore", "start", "--problem", "P1", "--route", "R1", "--tool-call-id", "t"},
       .replies = {routes({"R1"}), problem_p1(), Reply::json(200, ack)},
       .seen = {kRouteList, problem, start(R"({"problemCode":"P1","routeCode":"R1","toolCallId":"t"})")},
       .out = ack + "\n"},
      {.args = {"explore", "start", "--problem", "  ", "--route", ""},
       .exit_code = 2,
       .err_line = args_line("problem 不得为空")},
      {.args = {"explore", "start", "--problem", "P1", "--route", "\u3000"},
       .exit_code = 2,
       .err_line = args_line("route 不得为空")},
      {.args = {"explore", "start", "--problem", "P1", "--route", "R9"},
       .replies = {routes({"R1"})},
       .seen = {kRouteList},
       .exit_code = 2,
       .err_line = args_line("route 不存在: R9；请先用 `brx factor-routes list` 获取有效 code")},
      // Read-only is refused before any request, the problem lookup included.
      {.args = {"explore", "start", "--problem", "P1", "--route", "R1"},
       .exit_code = 8,
       .err_starts = kReadOnly,
       .read_only = true},
      {.args = {"explore", "start", "--problem", " ", "--route", "R1"},
       .exit_code = 2,
       .err_line = args_line("problem 不得为空"),
       .read_only = true},
      // An unknown problem is the platform's own answer, and nothing is started.
      {.args = {"explore", "start", "--problem", "NOPE", "--route", "R1"},
       .replies = {routes({"R1"}), Reply::json(404, R"({"code":40401,"msg":"问题不存在"})")},
       .seen = {kRouteList, {"GET", "/open/v1/research/problems/NOPE", ""}},
       .exit_code = 2,
       .err_has =
           {R"({"error":{"kind":"api","action":"fix_params","message":"问题不存在","status":404,"code":"40401")"}},
      {.args = {"explore", "start", "--problem", "a/b", "--route", "R1"},
       .replies = {routes({"R1"}), problem_p1(), Reply::json(200, ack)},
       .seen = {kRouteList,
                {"GET", "/open/v1/research/problems/a%2Fb", ""},
                start(R"({"problemCode":"a/b","routeCode":"R1"})")},
       .out = ack + "\n"},
      {.args = {"explore", "start", "--problem", "P1", "--route", "R1"},
       .replies = {routes({"R1"}), problem_p1(), Reply::close()},
       .seen = {kRouteList, problem, start(R"({"problemCode":"P1","routeCode":"R1"})")},
       .exit_code = 7,
       .err_has = {write_lost("brx explore runs --status active")}},
      {.args = {"explore", "start", "--problem", "P1", "--route", "R1"},
       .replies = {routes({"R1"}), problem_p1(),
                   Reply::json(402, R"({"title":"余额不足","errorCode":"PAYMENT_REQUIRED"})")},
       .seen = {kRouteList, problem, start(R"({"problemCode":"P1","routeCode":"R1"})")},
       .exit_code = 4,
       .err_has = {R"("status":402)"}},
  });
}

// Run reads are plain GETs and can be repeated. A 404 exits 2, a body with text after its JSON
// exits 6, and a page of 0 is reported before a size of 500.
TEST(MineExplore, RunReads) {
  // Out of order, with a null errorCode and an unknown member; both of those are absent from what
  // is printed.
  const std::string progress_in =
      R"({"percent":42.5,"fcRunId":"F1","status":"running","createdAt":"2024-01-01 00:00:00","done":false,)"
      R"("errorCode":null,"step":"s2","unknown":[1]})";
  // Members reordered. createdAt is shifted from UTC to +08:00 as for run pages.
  const std::string progress_out = R"({"fcRunId":"F1","status":"running","done":false,"percent":42.5,"step":"s2",)"
                                   R"("createdAt":"2024-01-01T08:00:00+08:00"})";
  // The rows cover the progress read first, then the run pages of mine and explore with their
  // query pairs, size bounds and a retried read.
  run_rows({
      {.args = {"explore", "get", "F1"},
       .replies = {Reply::json(200, progress_in)},
       .seen = {{"GET", "/open/v1/strategy/explore/F1", ""}},
       .out = progress_out + "\n"},
      // The id is tested trimmed and put into the path untrimmed, as one segment.
      {.args = {"explore", "get", " F/1 "},
       .replies = {Reply::json(200, R"({"fcRunId":"F1","status":"done","percent":100,"ok":true})")},
       .seen = {{"GET", "/open/v1/strategy/explore/%20F%2F1%20", ""}},
       .out = R"({"fcRunId":"F1","status":"done","ok":true,"percent":100})"
              "\n"},
      {.args = {"explore", "get", "  "}, .exit_code = 2, .err_line = args_line("fcRunId 不得为空")},
      {.args = {"explore", "get", "F1"},
       .replies = {Reply::json(200, R"({"fcRunId":"F1","status":"x"} trailing)")},
       .seen = {{"GET", "/open/v1/strategy/explore/F1", ""}},
       .exit_code = 6,
       .err_has = {R"("message":"响应 JSON 解析失败: )"}},
      {.args = {"explore", "get", "F1"},
       .replies = {Reply::json(404, R"({"title":"没有这个任务","errorCode":"NOT_FOUND"})")},
       .seen = {{"GET", "/open/v1/strategy/explore/F1", ""}},
       .exit_code = 2,
       .err_has = {R"("message":"没有这个任务","status":404,"code":"NOT_FOUND")"}},
      {.args = {"mine", "runs"},
       .replies = {Reply::json(200, kRunPage)},
       .seen = {{"GET", "/open/v1/strategy/miner/runs?page=1&size=5", ""}},
       .out = kRunPagePrinted},
      // An empty status is sent as the last pair; reads work under read-only.
      {.args = {"mine", "runs", "--status", "", "--size", "200"},
       .replies = {Reply::json(200, kRunPage)},
       .seen = {{"GET", "/open/v1/strategy/miner/runs?page=1&size=200&status=", ""}},
       .out = kRunPagePrinted,
       .read_only = true},
      {.args = {"explore", "runs", "--status", "active", "--page", "2", "--size", "1"},
       .replies = {Reply::json(200, kRunPage)},
       .seen = {{"GET", "/open/v1/strategy/explore/runs?page=2&size=1&status=active", ""}},
       .out = kRunPagePrinted},
      {.args = {"explore", "runs", "--page", "0", "--size", "500"},
       .exit_code = 2,
       .err_line = args_line("page 必须 >= 1")},
      {.args = {"mine", "runs", "--size", "0"}, .exit_code = 2, .err_line = args_line("size 必须在 1..=200")},
      {.args = {"mine", "runs", "--size", "201"}, .exit_code = 2, .err_line = args_line("size 必须在 1..=200")},
      {.args = {"explore", "runs"},
       .replies = {Reply::close(), Reply::json(200, kRunPage)},
       .seen = {{"GET", "/open/v1/strategy/explore/runs?page=1&size=5", ""},
                {"GET", "/open/v1/strategy/explore/runs?page=1&size=5", ""}},
       .out = kRunPagePrinted},
  });
}

// The poll accepts 1 to 100 ids; 0 and 101 are refused before any request.
TEST(MineExplore, Polls) {
  // The "mine poll" words followed by 101 ids, id0 to id100.
  std::vector<std::string> many{"mine", "poll"};
  for (int i = 0; i < 101; ++i) many.push_back("id" + std::to_string(i));
  // The same list without its last id: exactly 100, the most allowed.
  std::vector<std::string> hundred(many.begin(), many.end() - 1);
  std::string hundred_body = R"({"runIds":[)";
  // The first id gets no leading comma, so the body is ["id0","id1",...,"id99"].
  for (int i = 0; i < 100; ++i) hundred_body += (i ? ",\"id" : "\"id") + std::to_string(i) + "\"";
  hundred_body += "]}";
  // A poll posts a body but changes nothing, so it is sent under read-only and retried like a
  // read.
  run_rows({
      // Duplicates are kept and sent as typed; the answer prints in the order received.
      {.args = {"mine", "poll", "a", " b", "a"},
       .replies = {Reply::json(200, R"([{"status":"done","fcRunId":"a","ok":true},{"fcRunId":"b","status":"x"}])")},
       .seen = {{"POST", "/open/v1/strategy/miner/poll", R"({"runIds":["a"," b","a"]})", kJson}},
       .out = R"([{"fcRunId":"a","status":"done","ok":true},{"fcRunId":"b","status":"x"}])"
              "\n"},
      {.args = {"explore", "poll", "x"},
       .replies = {Reply::json(200, "[]")},
       .seen = {{"POST", "/open/v1/strategy/explore/poll", R"({"runIds":["x"]})", kJson}},
       .out = "[]\n"},
      {.args = hundred,
       .replies = {Reply::json(200, "[]")},
       .seen = {{"POST", "/open/v1/strategy/miner/poll", hundred_body, kJson}},
       .out = "[]\n"},
      {.args = {"mine", "poll"}, .exit_code = 2, .err_line = args_line("至少给一个 fcRunId")},
      {.args = many, .exit_code = 2, .err_line = args_line("一次最多 100 个 fcRunId")},
      {.args = {"explore", "poll", "a", "  "}, .exit_code = 2, .err_line = args_line("fcRunId 不得为空字符串")},
      // A poll changes nothing: sent under read-only, and read again after a lost connection.
      {.args = {"explore", "poll", "x"},
       .replies = {Reply::close(), Reply::json(200, R"([{"fcRunId":"x","status":"s"}])")},
       .seen = {{"POST", "/open/v1/strategy/explore/poll", R"({"runIds":["x"]})", kJson},
                {"POST", "/open/v1/strategy/explore/poll", R"({"runIds":["x"]})", kJson}},
       .out = R"([{"fcRunId":"x","status":"s"}])"
              "\n",
       .read_only = true},
  });
}

}  // namespace
