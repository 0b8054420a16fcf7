// Portfolio creation through the built program against a fake platform: the
// definition's checks in order, the read-only gate before any read, the two
// precheck reads (the library, then every page of live strategies), and the one
// POST with what comes back of it.
#include "command_rows.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

const std::string kLibrary = "/open/v1/research/portfolios";
const std::string kLive = "/open/v1/research/strategies?status=%E5%AE%9E%E7%9B%98&page=";

std::string live_page_target(int page) { return kLive + std::to_string(page) + "&page_size=1000"; }

std::string strategy_item(const std::string& code) {
  return R"({"base_freq":"1d","code":")" + code + R"(","description":"d","status":"实盘","weight_type":"ts"})";
}

// One page of live strategies holding `codes`, reporting `total` and its own size.
Reply live_page(const std::vector<std::string>& codes, long long total, int page = 1, int page_size = 1000) {
  std::string items;
  for (const auto& code : codes) {
    if (!items.empty()) items += ',';
    items += strategy_item(code);
  }
  return Reply::json(200, envelope(R"({"items":[)" + items + R"(],"page":)" + std::to_string(page) +
                                   R"(,"page_size":)" + std::to_string(page_size) + R"(,"total":)" +
                                   std::to_string(total) + "}"));
}

std::vector<std::string> numbered(const std::string& prefix, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

Reply library(const std::vector<std::string>& codes) {
  std::string items;
  for (const auto& code : codes) {
    if (!items.empty()) items += ',';
    items += R"({"code":")" + code +
             R"(","status":"生成中","base_market":"A","base_freq":"1d","symbol_count":0,"strategy_count":1,)"
             R"("job_status":"running"})";
  }
  return Reply::json(200, envelope(R"({"items":[)" + items + "]}"));
}

Reply ack(const std::string& code) {
  return Reply::json(200, envelope(R"({"status":"pending","portfolio_code":")" + code + R"(","extra":1})"));
}

// A creation reading this definition from standard input.
Row create(Row row) {
  row.args.insert(row.args.end(), {"portfolio", "create"});
  return row;
}

const std::string kCodeMessage = "portfolio_code 必须是非空且无首尾空格的字符串";
const std::string kListMessage = "candidate_strategies 必须是非空字符串数组";
const std::string kElementMessage = "candidate_strategies 必须是非空且无首尾空格的字符串数组";

std::string not_live_line(const std::string& quoted_list) {
  return args_line("candidate_strategies 中存在无效或非实盘策略: " + quoted_list +
                   "；请先用 `brx strategy list --status 实盘` 核对");
}

// Every failure before the gate: the first broken rule wins and nothing is read.
TEST(PortfolioCreate, DefinitionChecksInOrderSendNothing) {
  struct Row {
    std::string stdin_text;
    std::string message;
  };
  const Row rows[] = {
      {"", "stdin 为空：创建类命令需从 stdin 传入一份 JSON body"},
      {" \n ", "stdin 为空：创建类命令需从 stdin 传入一份 JSON body"},
      {"[]", "stdin JSON 必须是一个对象 {…}"},
      {R"({"candidate_strategies":["S1"]})", kCodeMessage},
      {R"({"portfolio_code":7,"candidate_strategies":["S1"]})", kCodeMessage},
      {R"({"portfolio_code":null,"candidate_strategies":["S1"]})", kCodeMessage},
      {R"({"portfolio_code":"","candidate_strategies":["S1"]})", kCodeMessage},
      {R"({"portfolio_code":"   ","candidate_strategies":["S1"]})", kCodeMessage},
      {R"({"portfolio_code":" P9","candidate_strategies":["S1"]})", kCodeMessage},
      {R"({"portfolio_code":"P9\t","candidate_strategies":["S1"]})", kCodeMessage},
      {"{\"portfolio_code\":\"\u3000P9\",\"candidate_strategies\":[\"S1\"]}", kCodeMessage},
      // Both members broken: the code is reported.
      {R"({"portfolio_code":"","candidate_strategies":[]})", kCodeMessage},
      {R"({"portfolio_code":"P9"})", kListMessage},
      {R"({"portfolio_code":"P9","candidate_strategies":"S1"})", kListMessage},
      {R"({"portfolio_code":"P9","candidate_strategies":{"a":"S1"}})", kListMessage},
      {R"({"portfolio_code":"P9","candidate_strategies":[]})", kListMessage},
      {R"({"portfolio_code":"P9","candidate_strategies":[1]})", kElementMessage},
      {R"({"portfolio_code":"P9","candidate_strategies":[""]})", kElementMessage},
      {R"({"portfolio_code":"P9","candidate_strategies":[" S1"]})", kElementMessage},
      {R"({"portfolio_code":"P9","candidate_strategies":["S1","S2 ",3]})", kElementMessage},
      {R"({"portfolio_code":"P9","candidate_strategies":["S1",["S2"]]})", kElementMessage},
  };
  for (const auto& row : rows) {
    // Under read-only too: the checks come before the gate.
    for (const bool read_only : {false, true}) {
      run_row(create({.name = row.stdin_text + (read_only ? " [RO]" : ""),
                      .stdin_text = row.stdin_text,
                      .exit_code = 2,
                      .err_line = args_line(row.message),
                      .read_only = read_only}));
    }
  }
  run_row(create(
      {.name = "not JSON", .stdin_text = "{", .exit_code = 2, .err_has = {R"("message":"stdin 不是合法 JSON: )"}}));
  run_row(create({.name = "UTF-16",
                  .stdin_text = utf16_file(u"{\"portfolio_code\":\"P9\",\"candidate_strategies\":[\"S1\"]}"),
                  .exit_code = 2,
                  .err_line = args_line("读取 stdin 失败: " + kUtf16Refused)}));
}

TEST(PortfolioCreate, Runs) {
  const std::string definition =
      R"({"portfolio_code":"P9","candidate_strategies":["S2","S1","S2"],"base_market":"A","fee_bp":1.5,"x":{"b":1,"a":null}})";
  const std::string sent =
      R"({"base_market":"A","candidate_strategies":["S2","S1","S2"],"fee_bp":1.5,"portfolio_code":"P9","x":{"a":null,"b":1}})";
  const std::string valid = R"({"portfolio_code":"P9","candidate_strategies":["S1"]})";
  const std::string valid_sent = R"({"candidate_strategies":["S1"],"portfolio_code":"P9"})";
  const std::string xyx = R"({"portfolio_code":"P9","candidate_strategies":["X","Y","X"]})";

  const std::vector<Row> cases = {
      // A code differing only in case from a listed one is new; the definition goes
      // out whole, keys ascending, compact.
      {.name = "created",
       .stdin_text = definition,
       .replies = {library({"p9", "P1"}), live_page({"S1", "S2"}, 2), ack("P9")},
       .seen = {{"GET", kLibrary}, {"GET", live_page_target(1)}, {"POST", kLibrary, sent, kJson}},
       .out = R"({"portfolio_code":"P9","status":"pending"})"
              "\n"},
      {.name = "created from a file a Windows editor saved, its byte-order mark left behind",
       .stdin_text = "\xEF\xBB\xBF" + valid + "\r\n",
       .replies = {library({}), live_page({"S1"}, 1), ack("P9")},
       .seen = {{"GET", kLibrary}, {"GET", live_page_target(1)}, {"POST", kLibrary, valid_sent, kJson}},
       .out = R"({"portfolio_code":"P9","status":"pending"})"
              "\n"},
      {.name = "created, pretty",
       .args = {"--pretty"},
       .stdin_text = valid,
       .replies = {library({}), live_page({"S1"}, 1), ack("P9")},
       .seen = {{"GET", kLibrary}, {"GET", live_page_target(1)}, {"POST", kLibrary, valid_sent, kJson}},
       .out = "{\n  \"portfolio_code\": \"P9\",\n  \"status\": \"pending\"\n}\n"},
      {.name = "read-only sends nothing, not even the reads",
       .stdin_text = valid,
       .exit_code = 8,
       .err_starts = kReadOnly,
       .read_only = true},
      // Any item counts, a placeholder of a running build included; no strategy page is read.
      {.name = "code taken",
       .stdin_text = valid,
       .replies = {library({"P1", "P9"})},
       .seen = {{"GET", kLibrary}},
       .exit_code = 2,
       .err_line = args_line("portfolio_code 已存在: P9；请使用新 code，避免重新触发并覆盖既有组合")},
      {.name = "2345 live strategies: three pages",
       .stdin_text = R"({"portfolio_code":"P9","candidate_strategies":["L2344","L0"]})",
       .replies = {library({}), live_page(numbered("L", 0, 1000), 2345, 1),
                   live_page(numbered("L", 1000, 2000), 2345, 2), live_page(numbered("L", 2000, 2345), 2345, 3),
                   ack("P9")},
       .seen = {{"GET", kLibrary},
                {"GET", live_page_target(1)},
                {"GET", live_page_target(2)},
                {"GET", live_page_target(3)},
                {"POST", kLibrary, R"({"candidate_strategies":["L2344","L0"],"portfolio_code":"P9"})", kJson}},
       .out = R"({"portfolio_code":"P9","status":"pending"})"
              "\n"},
      {.name = "a full first page that is the total: one page",
       .stdin_text = R"({"portfolio_code":"P9","candidate_strategies":["L999","Z"]})",
       .replies = {library({}), live_page(numbered("L", 0, 1000), 1000)},
       .seen = {{"GET", kLibrary}, {"GET", live_page_target(1)}},
       .exit_code = 2,
       .err_line = not_live_line(R"([\"Z\"])")},
      {.name = "an empty page ends the reading whatever the total",
       .stdin_text = xyx,
       .replies = {library({}), live_page({}, 50)},
       .seen = {{"GET", kLibrary}, {"GET", live_page_target(1)}},
       .exit_code = 2,
       .err_line = not_live_line(R"([\"X\",\"Y\",\"X\"])")},
      {.name = "a later empty page ends it too",
       .stdin_text = xyx,
       .replies = {library({}), live_page({"Y"}, 5000), live_page({}, 5000, 2)},
       .seen = {{"GET", kLibrary}, {"GET", live_page_target(1)}, {"GET", live_page_target(2)}},
       .exit_code = 2,
       .err_line = not_live_line(R"([\"X\",\"X\"])")},
      // Case counts, and the list is written with JSON escapes.
      {.name = "case and escapes",
       .stdin_text = R"({"portfolio_code":"P9","candidate_strategies":["s1","S1","A\"B"]})",
       .replies = {library({}), live_page({"S1"}, 1)},
       .seen = {{"GET", kLibrary}, {"GET", live_page_target(1)}},
       .exit_code = 2,
       .err_line = not_live_line(R"([\"s1\",\"A\\\"B\"])")},
      // A precheck read that keeps failing stays a read failure: nothing is posted.
      // The first drop lands on the connection kept from the library read, which the
      // transport opens afresh once before reporting, hence four attempts seen.
      {.name = "live page unreachable",
       .stdin_text = valid,
       .replies = {library({}), Reply::close(), Reply::close(), Reply::close(), Reply::close()},
       .seen = {{"GET", kLibrary},
                {"GET", live_page_target(1)},
                {"GET", live_page_target(1)},
                {"GET", live_page_target(1)},
                {"GET", live_page_target(1)}},
       .exit_code = 5,
       .err_starts = R"({"error":{"kind":"network","action":"retry_later",)"},
      {.name = "library read repeated, then fine",
       .stdin_text = valid,
       .replies = {Reply::close(), library({}), live_page({"S1"}, 1), ack("P9")},
       .seen =
           {{"GET", kLibrary}, {"GET", kLibrary}, {"GET", live_page_target(1)}, {"POST", kLibrary, valid_sent, kJson}},
       .out = R"({"portfolio_code":"P9","status":"pending"})"
              "\n"},
      // The POST is sent once; a lost one is to be checked with the fixed list command.
      {.name = "POST lost",
       .stdin_text = valid,
       .replies = {library({}), live_page({"S1"}, 1), Reply::close()},
       .spare = {ack("P9")},
       .seen = {{"GET", kLibrary}, {"GET", live_page_target(1)}, {"POST", kLibrary, valid_sent, kJson}},
       .exit_code = 7,
       .err_has = {R"("action":"check_existing")", write_lost("brx portfolio list")}},
      {.name = "POST answer cut off",
       .stdin_text = valid,
       .replies = {library({}), live_page({"S1"}, 1),
                   Reply::cut_body(200, envelope(R"({"portfolio_code":"P9","status":"pending"})"), 5)},
       .seen = {{"GET", kLibrary}, {"GET", live_page_target(1)}, {"POST", kLibrary, valid_sent, kJson}},
       .exit_code = 7,
       .err_has = {write_lost("brx portfolio list")}},
      {.name = "POST refused by the platform",
       .stdin_text = valid,
       .replies = {library({}), live_page({"S1"}, 1), Reply::json(200, R"({"code":42201,"msg":"稍后","data":null})")},
       .seen = {{"GET", kLibrary}, {"GET", live_page_target(1)}, {"POST", kLibrary, valid_sent, kJson}},
       .exit_code = 2,
       .err_starts = R"({"error":{"kind":"api","action":"fix_params","message":"稍后")",
       .err_has = {R"("code":"42201")"}},
      {.name = "POST answer without a status",
       .stdin_text = valid,
       .replies = {library({}), live_page({"S1"}, 1), Reply::json(200, envelope(R"({"portfolio_code":"P9"})"))},
       .seen = {{"GET", kLibrary}, {"GET", live_page_target(1)}, {"POST", kLibrary, valid_sent, kJson}},
       .exit_code = 6,
       .err_has = {R"("message":"研究信封 data 解析失败: )"}},
  };
  for (const auto& c : cases) run_row(create(c));
}

// The reading of the live strategies ends whatever the platform's paging says: at an
// empty page, at the total reached, at a page that brings no new code, but not at a page
// shorter than asked for; past the bounds on pages and on what the codes kept cost, the
// list is refused as having no end and nothing is sent.
TEST(PortfolioCreate, TheLiveListEndsWhateverThePagingSays) {
  const std::string created = R"({"portfolio_code":"P9","status":"pending"})"
                              "\n";
  constexpr long long kEndless = 9000000000000000000LL;
  const auto definition = [](const std::string& candidate) {
    return R"({"portfolio_code":"P9","candidate_strategies":[")" + candidate + R"("]})";
  };
  const auto reading = [](int pages) {
    std::vector<Seen> seen{{"GET", kLibrary}};
    for (int page = 1; page <= pages; ++page) seen.push_back({"GET", live_page_target(page)});
    return seen;
  };
  const auto sending = [](const std::string& candidate, std::vector<Seen> seen) {
    seen.push_back(
        {"POST", kLibrary, R"({"candidate_strategies":[")" + candidate + R"("],"portfolio_code":"P9"})", kJson});
    return seen;
  };
  const auto without_end = [](const std::string& pages, const std::string& codes) {
    return internal_line("实盘策略列表读不到尽头：已读 " + pages + " 页、" + codes +
                         " 个 code 仍未读完，超过 1000 页、code 占用 64 MiB 或读取 120 秒的上限；组合未创建，请求未发出");
  };

  // Every page brings a code not seen before, and the total is never reached.
  std::vector<Reply> endless{library({})};
  for (int page = 1; page <= 1000; ++page) endless.push_back(live_page({"L" + std::to_string(page)}, kEndless, page));
  // Pages of 100,000 short codes: five of them cost more than the codes kept may.
  std::vector<Reply> crowded{library({})};
  for (int page = 1; page <= 5; ++page) {
    crowded.push_back(
        live_page(numbered("L", 1000000 + (page - 1) * 100000, 1000000 + page * 100000), kEndless, page));
  }

  const std::vector<Row> cases = {
      // Many platforms give at most 100 a page, whatever is asked for.
      {.name = "pages of 100 up to a total of 250",
       .stdin_text = definition("S150"),
       .replies = {library({}), live_page(numbered("S", 0, 100), 250, 1, 100),
                   live_page(numbered("S", 100, 200), 250, 2, 100), live_page(numbered("S", 200, 250), 250, 3, 100),
                   ack("P9")},
       .seen = sending("S150", reading(3)),
       .out = created},
      {.name = "[A, B], [C], total 3",
       .stdin_text = definition("C"),
       .replies = {library({}), live_page({"A", "B"}, 3), live_page({"C"}, 3, 2), ack("P9")},
       .seen = sending("C", reading(2)),
       .out = created},
      {.name = "[A], [B], [], total 5",
       .stdin_text = definition("B"),
       .replies = {library({}), live_page({"A"}, 5), live_page({"B"}, 5, 2), live_page({}, 5, 3), ack("P9")},
       .seen = sending("B", reading(3)),
       .out = created},
      {.name = "a short page, then full ones up to the total",
       .stdin_text = definition("L2400"),
       .replies = {library({}), live_page(numbered("L", 0, 500), 2500), live_page(numbered("L", 500, 1500), 2500, 2),
                   live_page(numbered("L", 1500, 2500), 2500, 3), ack("P9")},
       .seen = sending("L2400", reading(3)),
       .out = created},
      // A platform that ignores the page number answers every page alike.
      {.name = "a page that brings no new code is the last",
       .stdin_text = definition("L5"),
       .replies = {library({}), live_page(numbered("L", 0, 1000), kEndless),
                   live_page(numbered("L", 0, 1000), kEndless, 1), ack("P9")},
       .seen = sending("L5", reading(2)),
       .out = created},
      {.name = "a thousand pages and no end: refused, nothing sent",
       .stdin_text = definition("L5"),
       .replies = endless,
       .spare = {live_page({}, kEndless, 1001)},
       .seen = reading(1000),
       .exit_code = 6,
       .err_line = without_end("1000", "1000")},
      // A code costs more than its bytes: counted by the bytes alone, these would be
      // far below the bound.
      {.name = "codes past what they may cost: refused, nothing sent",
       .stdin_text = definition("L1000005"),
       .replies = crowded,
       .spare = {live_page({}, kEndless, 6)},
       .seen = reading(5),
       .exit_code = 6,
       .err_line = without_end("5", "500000")},
  };
  for (const auto& c : cases) run_row(create(c));
}

// A creation answered without telling whether it was taken is checked, never sent again.
TEST(PortfolioCreate, APostWhoseAnswerCannotTellIsChecked) {
  run_rows(write_answered_unknown(
      create({.stdin_text = R"({"portfolio_code":"P9","candidate_strategies":["S1"]})",
              .replies = {library({}), live_page({"S1"}, 1)},
              .seen = {{"GET", kLibrary},
                       {"GET", live_page_target(1)},
                       {"POST", kLibrary, R"({"candidate_strategies":["S1"],"portfolio_code":"P9"})", kJson}}}),
      ack("P9"), "brx portfolio list"));
}

}  // namespace
