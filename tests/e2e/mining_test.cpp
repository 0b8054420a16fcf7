// brx mining through the built program against a fake platform: the run list,
// one run's overview, and a run's factors with the group check that reads the
// overview first.
#include "command_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

// The platform's run list as the fake platform sends it: elapsed_s is the integer 12 and there is
// no started_at. In kRunsOut the same run comes back with keys in alphabetical order, elapsed_s as
// 12.0, started_at as null and total after items.
const std::string kRunsData =
    R"({"total":1,"items":[{"elapsed_s":12,"retain_rate":0.25,"retained":3,"route_code":"R1","route_name":"动量",)"
    R"("run_id":"run-1","status":"done","total_candidates":12}]})";
const std::string kRunsOut =
    R"({"items":[{"elapsed_s":12.0,"retain_rate":0.25,"retained":3,"route_code":"R1","route_name":"动量",)"
    R"("run_id":"run-1","started_at":null,"status":"done","total_candidates":12}],"total":1})"
    "\n";

// Builds an overview payload around a fixed kpi and route. An empty groups string leaves the
// problem_groups key out entirely, so overview_data("") stands for a run without groups. Any other
// string is spliced in as raw JSON, e.g. overview_data(kGroupsAB) ends in ,"problem_groups":[…]}.
std::string overview_data(const std::string& groups) {
  return R"({"kpi":{"eliminated":9,"evaluate_methods":["ic"],"problem_count":2,"retain_rate":0.25,"retained":3,)"
         R"("total_candidates":12,"total_evaluations":24},)"
         R"("route":{"code":"R1","compute_engine":"py","create_time":"2024-01-01T00:00:00Z","economic_logic":"e",)"
         R"("key_inspect":"k","market_mechanism":"m","name":"动量","why_effective":"w"},)"
         R"("run_dir":"/runs/1","run_id":"run-1")" +
         (groups.empty() ? std::string() : R"(,"problem_groups":)" + groups) + "}";
}
// Fields the payload lacks are printed as empty arrays (elimination_breakdown, funnel,
// problem_groups) or null (creator, failure_scenarios, tags). The UTC create_time 00:00:00Z is
// shown as 08:00:00+08:00. The run id comes from the reply, so the "a/b" case prints this same
// text.
const std::string kOverviewOut =
    R"({"elimination_breakdown":[],"funnel":[],"kpi":{"eliminated":9,"evaluate_methods":["ic"],"problem_count":2,)"
    R"("retain_rate":0.25,"retained":3,"total_candidates":12,"total_evaluations":24},"problem_groups":[],)"
    R"("route":{"code":"R1","compute_engine":"py","create_time":"2024-01-01T08:00:00+08:00","creator":null,)"
    R"("economic_logic":"e","failure_scenarios":null,"key_inspect":"k","market_mechanism":"m","name":"动量",)"
    R"("tags":null,"why_effective":"w"},"run_dir":"/runs/1","run_id":"run-1"})"
    "\n";
// Two groups with prefixes A and B. The error lines below list ["A","B"], so a group is matched
// against the prefix, not the label.
const std::string kGroupsAB = R"([{"count":1,"label":"甲","prefix":"A"},{"count":2,"label":"乙","prefix":"B"}])";

// create_time here has no zone, "2024-01-01 00:00:00", and is still printed as
// 2024-01-01T08:00:00+08:00. The agg fields absent here come out as null, as does the missing
// metrics.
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

// Each row gives the command line and the replies the fake platform answers with, in order. It
// also gives the requests expected to be seen, and either the expected output or an exit code with
// an error line.
TEST(Mining, Commands) {
  const std::string runs = "/open/v1/research/mining/runs";
  const std::string overview = "/open/v1/research/mining/run-1/overview";
  const std::string factors = "/open/v1/research/mining/run-1/factors?page=1&page_size=5";
  // Extra query pairs are appended after the page=1&page_size=5 defaults, so each query passed in
  // starts with "&".
  const auto factors_of = [](const std::string& query) {
    return "/open/v1/research/mining/run-1/factors?page=1&page_size=5" + query;
  };
  // A lambda, so each row gets a fresh reply value.
  const auto factors_reply = [] { return Reply::json(200, envelope(kFactorsData)); };
  std::vector<Row> cases;
  // With no --route there is no "?" at all.
  cases.push_back({.name = "runs without a route sends no query",
                   .args = {"mining", "runs"},
                   .replies = {Reply::json(200, envelope(kRunsData))},
                   .seen = {{"GET", runs}},
                   .out = kRunsOut});
  // An empty route still sends route_code= with no value, unlike leaving the flag off.
  cases.push_back({.name = "runs with an empty route sends it",
                   .args = {"mining", "runs", "--route", ""},
                   .replies = {Reply::json(200, envelope(R"({"total":0})"))},
                   .seen = {{"GET", runs + "?route_code="}},
                   .out = R"({"items":[],"total":0})"
                          "\n"});
  // The space is percent-encoded: "R 1" becomes R%201.
  cases.push_back({.name = "runs with a route",
                   .args = {"mining", "runs", "--route", "R 1"},
                   .replies = {Reply::json(200, envelope(R"({"total":0})"))},
                   .seen = {{"GET", runs + "?route_code=R%201"}},
                   .out = R"({"items":[],"total":0})"
                          "\n"});
  cases.push_back({.name = "overview",
                   .args = {"mining", "overview", "run-1"},
                   .replies = {Reply::json(200, envelope(overview_data("")))},
                   .seen = {{"GET", overview}},
                   .out = kOverviewOut});
  // The slash is encoded as %2F, so "a/b" stays one path segment rather than adding a level.
  cases.push_back({.name = "overview keeps a slash inside its segment",
                   .args = {"mining", "overview", "a/b"},
                   .replies = {Reply::json(200, envelope(overview_data("")))},
                   .seen = {{"GET", "/open/v1/research/mining/a%2Fb/overview"}},
                   .out = kOverviewOut});
  // Only --group triggers the overview read; without it a single request is made.
  cases.push_back({.name = "factors without a group reads no overview",
                   .args = {"mining", "factors", "run-1"},
                   .replies = {factors_reply()},
                   .seen = {{"GET", factors}},
                   .out = kFactorsOut});
  // The flags are given as pos-min, q, order but sent as q, order, pos_min. The program fixes the
  // pair order regardless of the command line.
  cases.push_back({.name = "factors pairs in order, the threshold last",
                   .args = {"mining", "factors", "run-1", "--pos-min", "0.6", "--q", "x", "--order", "desc"},
                   .replies = {factors_reply()},
                   .seen = {{"GET", factors_of("&q=x&order=desc&pos_min=0.6")}},
                   .out = kFactorsOut});
  // The threshold is printed in shortest form: 2.0 goes out as 2.
  cases.push_back({.name = "a whole threshold has no fraction",
                   .args = {"mining", "factors", "run-1", "--pos-min", "2.0"},
                   .replies = {factors_reply()},
                   .seen = {{"GET", factors_of("&pos_min=2")}},
                   .out = kFactorsOut});
  // 1e-7 is written out in positional form, 0.0000001, never in exponent notation.
  cases.push_back({.name = "a small threshold has no exponent",
                   .args = {"mining", "factors", "run-1", "--pos-min", "1e-7"},
                   .replies = {factors_reply()},
                   .seen = {{"GET", factors_of("&pos_min=0.0000001")}},
                   .out = kFactorsOut});
  // Covers the --flag=value form, which lets a negative number be read as a value. It also shows
  // an empty sort still being sent, before pos_min.
  cases.push_back({.name = "a negative threshold",
                   .args = {"mining", "factors", "run-1", "--pos-min=-1", "--sort", ""},
                   .replies = {factors_reply()},
                   .seen = {{"GET", factors_of("&sort=&pos_min=-1")}},
                   .out = kFactorsOut});
  // 100 is the upper bound that is accepted; 101 is refused below.
  cases.push_back({.name = "the largest page size",
                   .args = {"mining", "factors", "run-1", "--page-size", "100", "--page", "2"},
                   .replies = {factors_reply()},
                   .seen = {{"GET", "/open/v1/research/mining/run-1/factors?page=2&page_size=100"}},
                   .out = kFactorsOut});
  // The overview is read first to check the group, then the factors. group=B is placed before
  // sort=s, although --sort came first on the command line.
  cases.push_back({.name = "a group of the run: the overview, then the factors",
                   .args = {"mining", "factors", "run-1", "--sort", "s", "--group", "B"},
                   .replies = {Reply::json(200, envelope(overview_data(kGroupsAB))), factors_reply()},
                   .seen = {{"GET", overview}, {"GET", factors_of("&group=B&sort=s")}},
                   .out = kFactorsOut});

  // Group checks: the overview is read, the factors are not.
  cases.push_back({.name = "a group the run does not have",
                   .args = {"mining", "factors", "run-1", "--group", "g"},
                   .replies = {Reply::json(200, envelope(overview_data(kGroupsAB)))},
                   .seen = {{"GET", overview}},
                   .exit_code = 2,
                   .err_line = args_line(R"(group 对当前 run 无效: g；可选值: [\"A\",\"B\"])")});
  // Blanks are not trimmed before matching, so " A" is refused. Its text is echoed, giving two
  // spaces after the colon.
  cases.push_back({.name = "a group with blanks is not the prefix",
                   .args = {"mining", "factors", "run-1", "--group", " A"},
                   .replies = {Reply::json(200, envelope(overview_data(kGroupsAB)))},
                   .seen = {{"GET", overview}},
                   .exit_code = 2,
                   .err_line = args_line(R"(group 对当前 run 无效:  A；可选值: [\"A\",\"B\"])")});
  // Matching is case-sensitive: "a" does not match prefix "A".
  cases.push_back({.name = "a group differing in case",
                   .args = {"mining", "factors", "run-1", "--group", "a"},
                   .replies = {Reply::json(200, envelope(overview_data(kGroupsAB)))},
                   .seen = {{"GET", overview}},
                   .exit_code = 2,
                   .err_line = args_line(R"(group 对当前 run 无效: a；可选值: [\"A\",\"B\"])")});
  // An overview without problem_groups gives an empty list of choices, so every group fails.
  cases.push_back({.name = "a run without groups refuses every group",
                   .args = {"mining", "factors", "run-1", "--group", "A"},
                   .replies = {Reply::json(200, envelope(overview_data("")))},
                   .seen = {{"GET", overview}},
                   .exit_code = 2,
                   .err_line = args_line("group 对当前 run 无效: A；可选值: []")});
  // The 404 body is not wrapped in an envelope. Its status and msg appear in the error, the
  // command exits with 2, and no factors request follows.
  cases.push_back({.name = "the overview read fails: its error, and no factor request",
                   .args = {"mining", "factors", "run-1", "--group", "A"},
                   .replies = {Reply::json(404, R"({"code":40401,"msg":"run 不存在"})")},
                   .seen = {{"GET", overview}},
                   .exit_code = 2,
                   .err_has = {R"("status":404)", "run 不存在"}});

  // Local checks in order; nothing is sent.
  cases.push_back({.name = "blank run id of overview",
                   .args = {"mining", "overview", " "},
                   .exit_code = 2,
                   .err_line = args_line("run_id 不得为空")});
  // The run id is checked before the page, so only the run id error shows even though --page 0 is
  // also invalid.
  cases.push_back({.name = "blank run id comes before the page",
                   .args = {"mining", "factors", " ", "--page", "0"},
                   .exit_code = 2,
                   .err_line = args_line("run_id 不得为空")});
  // The page check runs before the blank group check.
  cases.push_back({.name = "the page comes before the group",
                   .args = {"mining", "factors", "R", "--page", "0", "--group", " "},
                   .exit_code = 2,
                   .err_line = args_line("page 必须 >= 1")});
  cases.push_back({.name = "page size 101",
                   .args = {"mining", "factors", "R", "--page-size", "101"},
                   .exit_code = 2,
                   .err_line = args_line("page-size 必须在 1..=100")});
  cases.push_back({.name = "page size 0",
                   .args = {"mining", "factors", "R", "--page-size", "0"},
                   .exit_code = 2,
                   .err_line = args_line("page-size 必须在 1..=100")});
  // A run id of "." fails the path-segment check locally. Nothing is sent, not even the overview
  // read the group would need.
  cases.push_back({.name = "a run id the path cannot hold is refused before the overview",
                   .args = {"mining", "factors", ".", "--group", "A"},
                   .exit_code = 2,
                   .err_line = args_line(R"(路径参数不能是 \".\" 或 \"..\")")});
  // A tab alone counts as blank.
  cases.push_back({.name = "blank group",
                   .args = {"mining", "factors", "R", "--group", "\t"},
                   .exit_code = 2,
                   .err_line = args_line("group 不得为空")});

  // Reads are repeated as the retry policy allows.
  cases.push_back({.name = "runs read again after a connection failure",
                   .args = {"mining", "runs"},
                   .replies = {Reply::close(), Reply::json(200, envelope(kRunsData))},
                   .seen = {{"GET", runs}, {"GET", runs}},
                   .out = kRunsOut});
  // A closed connection on the overview read is retried; the factors request follows once the
  // second read succeeds.
  cases.push_back({.name = "the group's overview read is repeated too",
                   .args = {"mining", "factors", "run-1", "--group", "A"},
                   .replies = {Reply::close(), Reply::json(200, envelope(overview_data(kGroupsAB))), factors_reply()},
                   .seen = {{"GET", overview}, {"GET", overview}, {"GET", factors_of("&group=A")}},
                   .out = kFactorsOut});
  // Read-only does not block these GET commands.
  cases.push_back({.name = "mining reads work under read-only",
                   .args = {"mining", "runs"},
                   .replies = {Reply::json(200, envelope(kRunsData))},
                   .seen = {{"GET", runs}},
                   .out = kRunsOut,
                   .read_only = true});
  // All rows run in the order they were pushed.
  run_rows(cases);
}

}  // namespace
