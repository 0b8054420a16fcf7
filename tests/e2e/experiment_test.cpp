// brx experiment through the built program against a fake platform: the four
// reads, the two deletes with their checks, the read-only gate, the single
// attempt and the guardrail remediation of a run deletion.
#include "command_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

// Each member's errors object comes with its keys out of order, b before a, and a whole-number
// elapsed_s, so the expected output below shows that the printed keys are sorted and that 3 prints
// as 3.0. E2 carries only three fields, and every field it lacks prints as null.
const std::string kListData =
    R"({"total":2,"items":[{"id":"E1","strategy_count":3,"symbols_count":50,"errors":{"b":[1],"a":null},)"
    R"("run_at":"2024-05-01 09:30:00","elapsed_s":3,"status":"done"},{"id":"E2","strategy_count":0,"symbols_count":1}]})";
// The plain run_at is taken as UTC and shown at +08:00, so 09:30:00 prints as 17:30:00 with the
// offset. Items are printed before total because the top-level keys are sorted as well.
const std::string kListOut =
    R"({"items":[{"dataset":null,"description":null,"elapsed_s":3.0,"errors":{"a":null,"b":[1]},"failed":null,)"
    R"("freq":null,"id":"E1","n_backtests":null,"n_strategies":null,"pass_rate":null,"passed":null,)"
    R"("problem_code":null,"problem_name":null,"problem_type":null,"route":null,"run_at":"2024-05-01T17:30:00+08:00",)"
    R"("scanned":null,"skipped":null,"status":"done","strategy_count":3,"symbols_count":50,"total_elapsed":null},)"
    R"({"dataset":null,"description":null,"elapsed_s":null,"errors":null,"failed":null,"freq":null,"id":"E2",)"
    R"("n_backtests":null,"n_strategies":null,"pass_rate":null,"passed":null,"problem_code":null,"problem_name":null,)"
    R"("problem_type":null,"route":null,"run_at":null,"scanned":null,"skipped":null,"status":null,)"
    R"("strategy_count":0,"symbols_count":1,"total_elapsed":null}],"total":2})"
    "\n";

// Only four overview fields are sent; every other field, the lists among them, is expected as
// null.
const std::string kDetailData = R"({"overview":{"dataset":"d","description":"x","pass_rate":0.5,"passed":2}})";
// The overview keeps a fixed order of its own rather than a sorted one: description comes before
// dataset, and passed comes before pass_rate.
const std::string kDetailOut =
    R"({"overview":{"description":"x","dataset":"d","elapsed_s":null,"errors":null,"failed":null,"freq":null,)"
    R"("model_configs_used":null,"n_backtests":null,"n_strategies":null,"passed":2,"pass_rate":0.5,)"
    R"("problem_code":null,"problem_name":null,"problem_type":null,"review_fn":null,"run_at":null,"scanned":null,)"
    R"("skipped":null,"status":null,"symbols":null,"time_segments":null,"total_elapsed":null}})"
    "\n";

// verdict is an object that should pass through unchanged, and the strategy fields that are absent
// print as null.
const std::string kStrategiesData =
    R"({"total":1,"items":[{"code":"S1","factor_count":4,"passed":true,"verdict":{"ok":true}}]})";
const std::string kStrategiesOut =
    R"({"items":[{"code":"S1","end_date":null,"factor_count":4,"metrics":null,"model":null,"passed":true,)"
    R"("route":null,"start_date":null,"symbol_count":null,"verdict":{"ok":true},"weight_type":null}],"total":1})"
    "\n";

// The item gives strategy, sharpe and calmar first and the segment fields last, so the order of
// the output cannot come from the input.
const std::string kMatrixData =
    R"({"items":[{"sharpe":1.5,"strategy":"S1","calmar":0.5,"segment_name":"样本内","sdt":"2020","edt":"2021"}]})";
// The four named fields come first in a fixed order (edt, sdt, segment_name, strategy), then the
// other members sorted (calmar before sharpe). A segments list is added as [] when the answer has
// none.
const std::string kMatrixOut =
    R"({"items":[{"edt":"2021","sdt":"2020","segment_name":"样本内","strategy":"S1","calmar":0.5,"sharpe":1.5}],)"
    R"("segments":[]})"
    "\n";

// Both delete answers are expected on standard output exactly as sent, followed by a newline.
const std::string kStrategyDeleted = R"({"experiment_id":"E1","strategy_code":"S1","deleted":true})";
const std::string kRunDeleted = R"({"experiment_id":"E1","deleted":true})";

// Each row describes the platform's replies, the requests it must see, the exit code and the
// output. Rows with no replies or seen entries expect no request at all.
TEST(Experiment, Commands) {
  const std::string base = "/open/v1/research/experiments";
  // This remediation text should appear only for a run deletion; the candidate-delete rows further
  // down expect an error without it.
  const std::string guardrail = "这是可越过的软护栏";
  std::vector<Row> cases;
  cases.push_back({.name = "list",
                   .args = {"experiment", "list"},
                   .replies = {Reply::json(200, envelope(kListData))},
                   .seen = {{"GET", base}},
                   .out = kListOut});
  // An answer with no items member still prints an items list, empty, next to the total.
  cases.push_back({.name = "a list without items",
                   .args = {"experiment", "list"},
                   .replies = {Reply::json(200, envelope(R"({"total":0})"))},
                   .seen = {{"GET", base}},
                   .out = R"({"items":[],"total":0})"
                          "\n"});
  cases.push_back({.name = "get prints absent lists as null",
                   .args = {"experiment", "get", "E1"},
                   .replies = {Reply::json(200, envelope(kDetailData))},
                   .seen = {{"GET", base + "/E1"}},
                   .out = kDetailOut});
  // The space in the id is percent-encoded in the path, so E 1 becomes E%201.
  cases.push_back({.name = "strategies",
                   .args = {"experiment", "strategies", "E 1"},
                   .replies = {Reply::json(200, envelope(kStrategiesData))},
                   .seen = {{"GET", base + "/E%201/strategies"}},
                   .out = kStrategiesOut});
  cases.push_back({.name = "review matrix keeps the other members, sorted",
                   .args = {"experiment", "review-matrix", "E1"},
                   .replies = {Reply::json(200, envelope(kMatrixData))},
                   .seen = {{"GET", base + "/E1/review-matrix"}},
                   .out = kMatrixOut});
  // The slash in the code is encoded as %2F, so S/1 stays one path segment instead of adding a
  // level to the path.
  cases.push_back({.name = "delete one candidate",
                   .args = {"experiment", "delete", "E1", "S/1"},
                   .replies = {Reply::json(200, envelope(kStrategyDeleted))},
                   .seen = {{"DELETE", base + "/E1/strategies/S%2F1"}},
                   .out = kStrategyDeleted + "\n"});
  cases.push_back({.name = "delete a run",
                   .args = {"experiment", "delete-run", "E1"},
                   .replies = {Reply::json(200, envelope(kRunDeleted))},
                   .seen = {{"DELETE", base + "/E1"}},
                   .out = kRunDeleted + "\n"});
  // --force adds force=true as a query on the same path.
  cases.push_back({.name = "delete a run by force",
                   .args = {"experiment", "delete-run", "--force", "E1"},
                   .replies = {Reply::json(200, envelope(kRunDeleted))},
                   .seen = {{"DELETE", base + "/E1?force=true"}},
                   .out = kRunDeleted + "\n"});

  // Local checks in order; nothing is sent.
  for (const char* sub : {"get", "strategies", "review-matrix", "delete-run"}) {
    // An id of whitespace alone counts as blank. It is refused with exit code 2 before any request
    // is made.
    cases.push_back({.name = std::string("blank id of ") + sub,
                     .args = {"experiment", sub, " "},
                     .exit_code = 2,
                     .err_line = args_line("id 不得为空")});
  }
  // The ideographic space also counts as blank, and the id is checked before the code, so the
  // message names the id even though both are blank.
  cases.push_back({.name = "blank id of delete comes first",
                   .args = {"experiment", "delete", "\u3000", " "},
                   .exit_code = 2,
                   .err_line = args_line("id 不得为空")});
  // A newline alone as the code is blank as well, and its message names the code.
  cases.push_back({.name = "blank code of delete",
                   .args = {"experiment", "delete", "E1", "\n"},
                   .exit_code = 2,
                   .err_line = args_line("code 不得为空")});

  // Read-only: the checks first, then the gate; reads are not gated.
  cases.push_back({.name = "blank id under read-only",
                   .args = {"experiment", "delete-run", " "},
                   .exit_code = 2,
                   .err_line = args_line("id 不得为空"),
                   .read_only = true});
  // With a valid id and code, the read-only gate refuses with exit code 8, and nothing is sent.
  cases.push_back({.name = "delete under read-only",
                   .args = {"experiment", "delete", "E1", "S1"},
                   .exit_code = 8,
                   .err_starts = kReadOnly,
                   .read_only = true});
  // --force placed after the id changes nothing about the gate.
  cases.push_back({.name = "delete-run under read-only",
                   .args = {"experiment", "delete-run", "E1", "--force"},
                   .exit_code = 8,
                   .err_starts = kReadOnly,
                   .read_only = true});
  // A read under read-only is sent and printed as usual.
  cases.push_back({.name = "reads work under read-only",
                   .args = {"experiment", "strategies", "E1"},
                   .replies = {Reply::json(200, envelope(kStrategiesData))},
                   .seen = {{"GET", base + "/E1/strategies"}},
                   .out = kStrategiesOut,
                   .read_only = true});

  // Each write is sent once; a lost answer names the command that shows the outcome.
  cases.push_back({.name = "delete whose connection fails",
                   .args = {"experiment", "delete", "E1", "S1"},
                   .replies = {Reply::close()},
                   .seen = {{"DELETE", base + "/E1/strategies/S1"}},
                   .exit_code = 7,
                   .err_has = {write_lost("brx experiment strategies <id>")}});
  // With the connection closed, only one DELETE is seen, so the write is not retried. A lost
  // candidate delete points to experiment strategies, while a lost run delete points to experiment
  // list.
  cases.push_back({.name = "delete-run whose connection fails",
                   .args = {"experiment", "delete-run", "E1"},
                   .replies = {Reply::close()},
                   .seen = {{"DELETE", base + "/E1"}},
                   .exit_code = 7,
                   .err_has = {write_lost("brx experiment list")}});
  // The numeric code 40906 comes back in the error as the string "40906", together with the
  // guardrail remediation.
  cases.push_back({.name = "delete-run stopped by the recent-writes guardrail",
                   .args = {"experiment", "delete-run", "E1"},
                   .replies = {Reply::json(409, R"({"code":40906,"msg":"目录最近有写入"})")},
                   .seen = {{"DELETE", base + "/E1"}},
                   .exit_code = 7,
                   .err_has = {R"("code":"40906")", guardrail, "后端看到目标目录最近有写入"}});
  // Code 40907 inside a 200 envelope with null data is still reported as the guardrail, with exit
  // code 7.
  cases.push_back({.name = "the guardrail also in a 2xx envelope",
                   .args = {"experiment", "delete-run", "E1"},
                   .replies = {Reply::json(200, R"({"code":40907,"msg":"护栏","data":null})")},
                   .seen = {{"DELETE", base + "/E1"}},
                   .exit_code = 7,
                   .err_has = {guardrail}});
  // Both guardrail codes are tried on a candidate delete.
  for (const int code : {40906, 40907}) {
    const std::string body = R"({"code":)" + std::to_string(code) + R"(,"msg":"护栏"})";
    // A candidate delete gets a plain api error: action check_existing, the code as a string, not
    // retryable, and no remediation text.
    cases.push_back({.name = "the same code from a candidate delete carries no remediation " + std::to_string(code),
                     .args = {"experiment", "delete", "E1", "S1"},
                     .replies = {Reply::json(409, body)},
                     .seen = {{"DELETE", base + "/E1/strategies/S1"}},
                     .exit_code = 7,
                     .err_line = R"({"error":{"kind":"api","action":"check_existing","message":"护栏","status":409,)"
                                 R"("code":")" +
                                 std::to_string(code) +
                                 R"(","retryable":false}})"
                                 "\n"});
  }

  // A few bytes of answer for every record cannot ask for gigabytes: the list is
  // refused once it would hold more than a run may, as data that cannot be read.
  // How many it held by then is the reading tests' to pin.
  std::string segments = "[{}";
  // Starting from "[{}" and adding ",{}" 1,999,999 times gives 2,000,000 empty objects in about
  // 6,000,000 bytes.
  for (int i = 1; i < 2'000'000; ++i) segments += ",{}";
  // The refusal is expected as an internal error with exit code 6, and only the start and end of
  // its message are pinned.
  cases.push_back({.name = "get whose time segments are more than a run may hold",
                   .args = {"experiment", "get", "E1"},
                   .replies = {Reply::json(200, envelope(R"({"overview":{"time_segments":)" + segments + "]}}"))},
                   .seen = {{"GET", base + "/E1"}},
                   .exit_code = 6,
                   .err_starts = R"({"error":{"kind":"internal","action":"internal","message":"研究信封 data 解析失败: )"
                                 R"(invalid length more than )",
                   .err_has = {R"(, more elements than a sequence may hold"}})"
                               "\n"}});

  // Reads are repeated as the retry policy allows.
  cases.push_back({.name = "a read that fails twice then succeeds prints once",
                   .args = {"experiment", "get", "E1"},
                   .replies = {Reply::close(), Reply::close(), Reply::json(200, envelope(kDetailData))},
                   .seen = {{"GET", base + "/E1"}, {"GET", base + "/E1"}, {"GET", base + "/E1"}},
                   .out = kDetailOut});
  // The writes above list one request each even when the connection closes, while the final read
  // lists three.
  run_rows(cases);
}

}  // namespace
