// brx experiment through the built program against a fake platform: the four
// reads, the two deletes with their checks, the read-only gate, the single
// attempt and the guardrail remediation of a run deletion.
#include "command_table.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using brx::e2e::BrxEnv;
using brx::e2e::RunResult;
using brx::test::FakePlatform;
using brx::test::Reply;

using namespace brx::e2e::steps;
using brx::e2e::args_line;
using brx::e2e::ok_envelope;
using Experiment = CommandTable;

const std::string kListData =
    R"({"total":2,"items":[{"id":"E1","strategy_count":3,"symbols_count":50,"errors":{"b":[1],"a":null},)"
    R"("run_at":"2024-05-01 09:30:00","elapsed_s":3,"status":"done"},{"id":"E2","strategy_count":0,"symbols_count":1}]})";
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

const std::string kDetailData = R"({"overview":{"dataset":"d","description":"x","pass_rate":0.5,"passed":2}})";
const std::string kDetailOut =
    R"({"overview":{"description":"x","dataset":"d","elapsed_s":null,"errors":null,"failed":null,"freq":null,)"
    R"("model_configs_used":null,"n_backtests":null,"n_strategies":null,"passed":2,"pass_rate":0.5,)"
    R"("problem_code":null,"problem_name":null,"problem_type":null,"review_fn":null,"run_at":null,"scanned":null,)"
    R"("skipped":null,"status":null,"symbols":null,"time_segments":null,"total_elapsed":null}})"
    "\n";

const std::string kStrategiesData =
    R"({"total":1,"items":[{"code":"S1","factor_count":4,"passed":true,"verdict":{"ok":true}}]})";
const std::string kStrategiesOut =
    R"({"items":[{"code":"S1","end_date":null,"factor_count":4,"metrics":null,"model":null,"passed":true,)"
    R"("route":null,"start_date":null,"symbol_count":null,"verdict":{"ok":true},"weight_type":null}],"total":1})"
    "\n";

const std::string kMatrixData =
    R"({"items":[{"sharpe":1.5,"strategy":"S1","calmar":0.5,"segment_name":"样本内","sdt":"2020","edt":"2021"}]})";
const std::string kMatrixOut =
    R"({"items":[{"edt":"2021","sdt":"2020","segment_name":"样本内","strategy":"S1","calmar":0.5,"sharpe":1.5}],)"
    R"("segments":[]})"
    "\n";

const std::string kStrategyDeleted = R"({"experiment_id":"E1","strategy_code":"S1","deleted":true})";
const std::string kRunDeleted = R"({"experiment_id":"E1","deleted":true})";

TEST_F(Experiment, Commands) {
  const std::string base = "/open/v1/research/experiments";
  const std::string read_only_line = R"({"error":{"kind":"config","action":"not_permitted",)";
  const std::string guardrail = "这是可越过的软护栏";
  std::vector<Case> cases;
  cases.push_back(Case("list", {"experiment", "list"})
                      .reply(Reply::json(200, ok_envelope(kListData)))
                      .sends("GET", base)
                      .prints(kListOut));
  cases.push_back(Case("a list without items", {"experiment", "list"})
                      .reply(Reply::json(200, ok_envelope(R"({"total":0})")))
                      .sends("GET", base)
                      .prints(R"({"items":[],"total":0})"
                              "\n"));
  cases.push_back(Case("get prints absent lists as null", {"experiment", "get", "E1"})
                      .reply(Reply::json(200, ok_envelope(kDetailData)))
                      .sends("GET", base + "/E1")
                      .prints(kDetailOut));
  cases.push_back(Case("strategies", {"experiment", "strategies", "E 1"})
                      .reply(Reply::json(200, ok_envelope(kStrategiesData)))
                      .sends("GET", base + "/E%201/strategies")
                      .prints(kStrategiesOut));
  cases.push_back(Case("review matrix keeps the other members, sorted", {"experiment", "review-matrix", "E1"})
                      .reply(Reply::json(200, ok_envelope(kMatrixData)))
                      .sends("GET", base + "/E1/review-matrix")
                      .prints(kMatrixOut));
  cases.push_back(Case("delete one candidate", {"experiment", "delete", "E1", "S/1"})
                      .reply(Reply::json(200, ok_envelope(kStrategyDeleted)))
                      .sends("DELETE", base + "/E1/strategies/S%2F1")
                      .prints(kStrategyDeleted + "\n"));
  cases.push_back(Case("delete a run", {"experiment", "delete-run", "E1"})
                      .reply(Reply::json(200, ok_envelope(kRunDeleted)))
                      .sends("DELETE", base + "/E1")
                      .prints(kRunDeleted + "\n"));
  cases.push_back(Case("delete a run by force", {"experiment", "delete-run", "--force", "E1"})
                      .reply(Reply::json(200, ok_envelope(kRunDeleted)))
                      .sends("DELETE", base + "/E1?force=true")
                      .prints(kRunDeleted + "\n"));

  // Local checks in order; nothing is sent.
  for (const char* sub : {"get", "strategies", "review-matrix", "delete-run"}) {
    cases.push_back(Case(std::string("blank id of ") + sub, {"experiment", sub, " "})
                        .fails(2, args_line("id 不得为空")));
  }
  cases.push_back(Case("blank id of delete comes first", {"experiment", "delete", "\u3000", " "})
                      .fails(2, args_line("id 不得为空")));
  cases.push_back(
      Case("blank code of delete", {"experiment", "delete", "E1", "\n"}).fails(2, args_line("code 不得为空")));

  // Read-only: the checks first, then the gate; reads are not gated.
  cases.push_back(Case("blank id under read-only", {"experiment", "delete-run", " "})
                      .under_read_only()
                      .fails(2, args_line("id 不得为空")));
  cases.push_back(Case("delete under read-only", {"experiment", "delete", "E1", "S1"})
                      .under_read_only()
                      .fails_with(8, {read_only_line}));
  cases.push_back(Case("delete-run under read-only", {"experiment", "delete-run", "E1", "--force"})
                      .under_read_only()
                      .fails_with(8, {read_only_line}));
  cases.push_back(Case("reads work under read-only", {"experiment", "strategies", "E1"})
                      .under_read_only()
                      .reply(Reply::json(200, ok_envelope(kStrategiesData)))
                      .sends("GET", base + "/E1/strategies")
                      .prints(kStrategiesOut));

  // Each write is sent once; a lost answer names the command that shows the outcome.
  cases.push_back(Case("delete whose connection fails", {"experiment", "delete", "E1", "S1"})
                      .reply(Reply::close())
                      .sends("DELETE", base + "/E1/strategies/S1")
                      .fails_with(7, {R"("verifyWith":"brx experiment strategies <id>")"}));
  cases.push_back(Case("delete-run whose connection fails", {"experiment", "delete-run", "E1"})
                      .reply(Reply::close())
                      .sends("DELETE", base + "/E1")
                      .fails_with(7, {R"("verifyWith":"brx experiment list")"}));
  cases.push_back(Case("delete-run stopped by the recent-writes guardrail", {"experiment", "delete-run", "E1"})
                      .reply(Reply::json(409, R"({"code":40906,"msg":"目录最近有写入"})"))
                      .sends("DELETE", base + "/E1")
                      .fails_with(7, {R"("code":"40906")", guardrail, "后端看到目标目录最近有写入"}));
  cases.push_back(Case("the guardrail also in a 2xx envelope", {"experiment", "delete-run", "E1"})
                      .reply(Reply::json(200, R"({"code":40907,"msg":"护栏","data":null})"))
                      .sends("DELETE", base + "/E1")
                      .fails_with(7, {guardrail}));
  for (const int code : {40906, 40907}) {
    const std::string body = R"({"code":)" + std::to_string(code) + R"(,"msg":"护栏"})";
    cases.push_back(Case("the same code from a candidate delete carries no remediation " + std::to_string(code),
                         {"experiment", "delete", "E1", "S1"})
                        .reply(Reply::json(409, body))
                        .sends("DELETE", base + "/E1/strategies/S1")
                        .fails(7, R"({"error":{"kind":"api","action":"check_existing","message":"护栏","status":409,)"
                                  R"("code":")" + std::to_string(code) + R"(","retryable":false}})"
                                  "\n"));
  }

  // Reads are repeated as the retry policy allows.
  cases.push_back(Case("a read that fails twice then succeeds prints once", {"experiment", "get", "E1"})
                      .reply(Reply::close())
                      .reply(Reply::close())
                      .reply(Reply::json(200, ok_envelope(kDetailData)))
                      .sends("GET", base + "/E1")
                      .sends("GET", base + "/E1")
                      .sends("GET", base + "/E1")
                      .prints(kDetailOut));
  for (const auto& c : cases) check(c);
}

TEST_F(Experiment, CredentialErrorsComeFirst) {
  BrxEnv env;
  env.set("BRX_BASE_URL", server.base_url());
  const RunResult r = env.run({"experiment", "delete", " ", " "});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_NE(r.err.find(R"("action":"fix_auth")"), std::string::npos) << r.err;
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
