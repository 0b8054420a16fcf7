// brx mining through the built program against a fake platform: the run list,
// one run's overview, and a run's factors with the group check that reads the
// overview first.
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
using Mining = CommandTable;

const std::string kRunsData =
    R"({"total":1,"items":[{"elapsed_s":12,"retain_rate":0.25,"retained":3,"route_code":"R1","route_name":"动量",)"
    R"("run_id":"run-1","status":"done","total_candidates":12}]})";
const std::string kRunsOut =
    R"({"items":[{"elapsed_s":12.0,"retain_rate":0.25,"retained":3,"route_code":"R1","route_name":"动量",)"
    R"("run_id":"run-1","started_at":null,"status":"done","total_candidates":12}],"total":1})"
    "\n";

std::string overview_data(const std::string& groups) {
  return R"({"kpi":{"eliminated":9,"evaluate_methods":["ic"],"problem_count":2,"retain_rate":0.25,"retained":3,)"
         R"("total_candidates":12,"total_evaluations":24},)"
         R"("route":{"code":"R1","compute_engine":"py","create_time":"2024-01-01T00:00:00Z","economic_logic":"e",)"
         R"("key_inspect":"k","market_mechanism":"m","name":"动量","why_effective":"w"},)"
         R"("run_dir":"/runs/1","run_id":"run-1")" +
         (groups.empty() ? std::string() : R"(,"problem_groups":)" + groups) + "}";
}
const std::string kOverviewOut =
    R"({"elimination_breakdown":[],"funnel":[],"kpi":{"eliminated":9,"evaluate_methods":["ic"],"problem_count":2,)"
    R"("retain_rate":0.25,"retained":3,"total_candidates":12,"total_evaluations":24},"problem_groups":[],)"
    R"("route":{"code":"R1","compute_engine":"py","create_time":"2024-01-01T08:00:00+08:00","creator":null,)"
    R"("economic_logic":"e","failure_scenarios":null,"key_inspect":"k","market_mechanism":"m","name":"动量",)"
    R"("tags":null,"why_effective":"w"},"run_dir":"/runs/1","run_id":"run-1"})"
    "\n";
const std::string kGroupsAB = R"([{"count":1,"label":"甲","prefix":"A"},{"count":2,"label":"乙","prefix":"B"}])";

const std::string kFactorsData =
    R"({"page":1,"page_size":5,"total":1,"items":[{"agg":{"problem_count":2,"pos_sharpe_ratio":0.5},)"
    R"("compute_engine":"py","create_time":"2024-01-01 00:00:00","description":"d","eval_count":4,)"
    R"("factor_code":"close","factor_name":"f1","problem_count":2}]})";
const std::string kFactorsOut =
    R"({"items":[{"agg":{"best_problem":null,"best_sharpe":null,"mean_sharpe":null,"median_sharpe":null,)"
    R"("median_calmar":null,"pos_sharpe_ratio":0.5,"problem_count":2},"compute_engine":"py",)"
    R"("create_time":"2024-01-01T08:00:00+08:00","description":"d","eval_count":4,"factor_code":"close",)"
    R"("factor_name":"f1","metrics":null,"problem_count":2}],"page":1,"page_size":5,"total":1})"
    "\n";

TEST_F(Mining, Commands) {
  const std::string runs = "/open/v1/research/mining/runs";
  const std::string overview = "/open/v1/research/mining/run-1/overview";
  const std::string factors = "/open/v1/research/mining/run-1/factors?page=1&page_size=5";
  const auto factors_of = [](const std::string& query) {
    return "/open/v1/research/mining/run-1/factors?page=1&page_size=5" + query;
  };
  const auto factors_reply = [] { return Reply::json(200, ok_envelope(kFactorsData)); };
  std::vector<Case> cases;
  cases.push_back(Case("runs without a route sends no query", {"mining", "runs"})
                      .reply(Reply::json(200, ok_envelope(kRunsData)))
                      .sends("GET", runs)
                      .prints(kRunsOut));
  cases.push_back(Case("runs with an empty route sends it", {"mining", "runs", "--route", ""})
                      .reply(Reply::json(200, ok_envelope(R"({"total":0})")))
                      .sends("GET", runs + "?route_code=")
                      .prints(R"({"items":[],"total":0})"
                              "\n"));
  cases.push_back(Case("runs with a route", {"mining", "runs", "--route", "R 1"})
                      .reply(Reply::json(200, ok_envelope(R"({"total":0})")))
                      .sends("GET", runs + "?route_code=R%201")
                      .prints(R"({"items":[],"total":0})"
                              "\n"));
  cases.push_back(Case("overview", {"mining", "overview", "run-1"})
                      .reply(Reply::json(200, ok_envelope(overview_data(""))))
                      .sends("GET", overview)
                      .prints(kOverviewOut));
  cases.push_back(Case("overview keeps a slash inside its segment", {"mining", "overview", "a/b"})
                      .reply(Reply::json(200, ok_envelope(overview_data(""))))
                      .sends("GET", "/open/v1/research/mining/a%2Fb/overview")
                      .prints(kOverviewOut));
  cases.push_back(Case("factors without a group reads no overview", {"mining", "factors", "run-1"})
                      .reply(factors_reply())
                      .sends("GET", factors)
                      .prints(kFactorsOut));
  cases.push_back(Case("factors pairs in order, the threshold last",
                       {"mining", "factors", "run-1", "--pos-min", "0.6", "--q", "x", "--order", "desc"})
                      .reply(factors_reply())
                      .sends("GET", factors_of("&q=x&order=desc&pos_min=0.6"))
                      .prints(kFactorsOut));
  cases.push_back(Case("a whole threshold has no fraction", {"mining", "factors", "run-1", "--pos-min", "2.0"})
                      .reply(factors_reply())
                      .sends("GET", factors_of("&pos_min=2"))
                      .prints(kFactorsOut));
  cases.push_back(Case("a small threshold has no exponent", {"mining", "factors", "run-1", "--pos-min", "1e-7"})
                      .reply(factors_reply())
                      .sends("GET", factors_of("&pos_min=0.0000001"))
                      .prints(kFactorsOut));
  cases.push_back(Case("a negative threshold", {"mining", "factors", "run-1", "--pos-min=-1", "--sort", ""})
                      .reply(factors_reply())
                      .sends("GET", factors_of("&sort=&pos_min=-1"))
                      .prints(kFactorsOut));
  cases.push_back(Case("the largest page size", {"mining", "factors", "run-1", "--page-size", "100", "--page", "2"})
                      .reply(factors_reply())
                      .sends("GET", "/open/v1/research/mining/run-1/factors?page=2&page_size=100")
                      .prints(kFactorsOut));
  cases.push_back(Case("a group of the run: the overview, then the factors",
                       {"mining", "factors", "run-1", "--sort", "s", "--group", "B"})
                      .reply(Reply::json(200, ok_envelope(overview_data(kGroupsAB))))
                      .reply(factors_reply())
                      .sends("GET", overview)
                      .sends("GET", factors_of("&group=B&sort=s"))
                      .prints(kFactorsOut));

  // Group checks: the overview is read, the factors are not.
  cases.push_back(Case("a group the run does not have", {"mining", "factors", "run-1", "--group", "g"})
                      .reply(Reply::json(200, ok_envelope(overview_data(kGroupsAB))))
                      .sends("GET", overview)
                      .fails(2, args_line(R"(group 对当前 run 无效: g；可选值: [\"A\",\"B\"])")));
  cases.push_back(Case("a group with blanks is not the prefix", {"mining", "factors", "run-1", "--group", " A"})
                      .reply(Reply::json(200, ok_envelope(overview_data(kGroupsAB))))
                      .sends("GET", overview)
                      .fails(2, args_line(R"(group 对当前 run 无效:  A；可选值: [\"A\",\"B\"])")));
  cases.push_back(Case("a group differing in case", {"mining", "factors", "run-1", "--group", "a"})
                      .reply(Reply::json(200, ok_envelope(overview_data(kGroupsAB))))
                      .sends("GET", overview)
                      .fails(2, args_line(R"(group 对当前 run 无效: a；可选值: [\"A\",\"B\"])")));
  cases.push_back(Case("a run without groups refuses every group", {"mining", "factors", "run-1", "--group", "A"})
                      .reply(Reply::json(200, ok_envelope(overview_data(""))))
                      .sends("GET", overview)
                      .fails(2, args_line("group 对当前 run 无效: A；可选值: []")));
  cases.push_back(Case("the overview read fails: its error, and no factor request",
                       {"mining", "factors", "run-1", "--group", "A"})
                      .reply(Reply::json(404, R"({"code":40401,"msg":"run 不存在"})"))
                      .sends("GET", overview)
                      .fails_with(2, {R"("status":404)", "run 不存在"}));

  // Local checks in order; nothing is sent.
  cases.push_back(Case("blank run id of overview", {"mining", "overview", " "}).fails(2, args_line("run_id 不得为空")));
  cases.push_back(Case("blank run id comes before the page", {"mining", "factors", " ", "--page", "0"})
                      .fails(2, args_line("run_id 不得为空")));
  cases.push_back(Case("the page comes before the group", {"mining", "factors", "R", "--page", "0", "--group", " "})
                      .fails(2, args_line("page 必须 >= 1")));
  cases.push_back(Case("page size 101", {"mining", "factors", "R", "--page-size", "101"})
                      .fails(2, args_line("page-size 必须在 1..=100")));
  cases.push_back(Case("page size 0", {"mining", "factors", "R", "--page-size", "0"})
                      .fails(2, args_line("page-size 必须在 1..=100")));
  cases.push_back(Case("a run id the path cannot hold is refused before the overview",
                       {"mining", "factors", ".", "--group", "A"})
                      .fails(2, args_line(R"(路径参数不能是 \".\" 或 \"..\")")));
  cases.push_back(
      Case("blank group", {"mining", "factors", "R", "--group", "\t"}).fails(2, args_line("group 不得为空")));

  // Reads are repeated as the retry policy allows.
  cases.push_back(Case("runs read again after a connection failure", {"mining", "runs"})
                      .reply(Reply::close())
                      .reply(Reply::json(200, ok_envelope(kRunsData)))
                      .sends("GET", runs)
                      .sends("GET", runs)
                      .prints(kRunsOut));
  cases.push_back(Case("the group's overview read is repeated too", {"mining", "factors", "run-1", "--group", "A"})
                      .reply(Reply::close())
                      .reply(Reply::json(200, ok_envelope(overview_data(kGroupsAB))))
                      .reply(factors_reply())
                      .sends("GET", overview)
                      .sends("GET", overview)
                      .sends("GET", factors_of("&group=A"))
                      .prints(kFactorsOut));
  cases.push_back(Case("mining reads work under read-only", {"mining", "runs"})
                      .under_read_only()
                      .reply(Reply::json(200, ok_envelope(kRunsData)))
                      .sends("GET", runs)
                      .prints(kRunsOut));
  for (const auto& c : cases) check(c);
}

TEST_F(Mining, CredentialErrorsComeFirst) {
  BrxEnv env;
  env.set("BRX_BASE_URL", server.base_url());
  const RunResult r = env.run({"mining", "factors", " ", "--page", "0"});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_NE(r.err.find(R"("action":"fix_auth")"), std::string::npos) << r.err;
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
