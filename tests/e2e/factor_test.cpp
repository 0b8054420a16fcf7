// brx factor through the built program against a fake platform: the request each
// subcommand sends, the document it prints, its local checks in order, the
// read-only gate and the single attempt of the soft delete.
#include "command_table.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using brx::e2e::BrxEnv;
using brx::e2e::RunResult;
using brx::test::FakePlatform;
using brx::test::Reply;

using namespace brx::e2e::steps;
using brx::e2e::args_line;
using brx::e2e::ok_envelope;
using Factor = CommandTable;

const std::string kSummaryData =
    R"({"total_routes":2,"total_factors":10,"deleted_factors":1,"total_evaluations":40,)"
    R"("engine_distribution":[{"count":7,"engine":"py","engine_full":"python"}],)"
    R"("route_distribution":[{"route_code":"R1","route_name":"动量","engine":"py","factor_count":7,"total":8,)"
    R"("top_factors":[{"factor_name":"f1","sharpe":1},{"factor_name":"f2"}]}],)"
    R"("tag_distribution":[{"tag":"t","count":3}]})";
const std::string kSummaryOut =
    R"({"total_routes":2,"total_factors":10,"deleted_factors":1,"total_evaluations":40,)"
    R"("engine_distribution":[{"engine":"py","engine_full":"python","count":7}],)"
    R"("route_distribution":[{"route_code":"R1","route_name":"动量","engine":"py","factor_count":7,"total":8,)"
    R"("avg_sharpe":null,"top_factors":[{"factor_name":"f1","sharpe":1.0},{"factor_name":"f2","sharpe":null}]}],)"
    R"("tag_distribution":[{"tag":"t","count":3}],"generated_at":null})"
    "\n";

// An item without tags, metrics and the optional members.
const std::string kListData =
    R"({"total":1,"page":1,"page_size":5,"sampled":1,"items":[{"factor_name":"f1","factor_code":"close/open",)"
    R"("compute_engine":"py","engine_full":"python","description":"d","create_time":"2024-01-01 00:00:00",)"
    R"("route":"R1","route_name":"动量","is_deleted":false,"agg":{"problem_count":3,"best_sharpe":2.5}}]})";
const std::string kListOut =
    R"({"items":[{"factor_name":"f1","factor_code":"close/open","compute_engine":"py","engine_full":"python",)"
    R"("description":"d","creator":null,"create_time":"2024-01-01T08:00:00+08:00","route":"R1","route_name":"动量",)"
    R"("is_deleted":false,"delete_reason":null,"tags":[],"metrics":null,"agg":{"best_sharpe":2.5,"mean_sharpe":null,)"
    R"("median_sharpe":null,"median_calmar":null,"pos_sharpe_ratio":null,"problem_count":3,"best_problem":null}}],)"
    R"("total":1,"page":1,"page_size":5,"sampled":1})"
    "\n";

const std::string kDetailData =
    R"({"factor_name":"abc","factor_code":"x","compute_engine":"py","engine_full":"python","description":"d",)"
    R"("creator":"u","create_time":"bad time","route":"R1","route_name":"n","is_deleted":true,)"
    R"("delete_reason":"dup","tags":[{"tag":"t","detail":"why"}]})";
const std::string kDetailOut =
    R"({"factor_name":"abc","factor_code":"x","compute_engine":"py","engine_full":"python","description":"d",)"
    R"("creator":"u","create_time":"bad time","route":"R1","route_name":"n","is_deleted":true,)"
    R"("delete_reason":"dup","tags":[{"tag":"t","detail":"why"}],"evaluations":[]})"
    "\n";

const std::string kDeleted = R"({"factor_name":"abc","is_deleted":true})";

TEST_F(Factor, Commands) {
  const std::string json = "application/json";
  const std::string summary = "/open/v1/research/factors/summary";
  const std::string abc = "/open/v1/research/factors/abc";
  const std::string no_reason = R"({"reason":""})";
  const std::string busy = R"({"code":42201,"msg":"忙","data":null})";
  const std::string read_only_line = R"({"error":{"kind":"config","action":"not_permitted",)";
  const std::string verify = R"("verifyWith":"brx factor get <factor_name>")";
  const std::string list_q = "/open/v1/research/factors?page=1&page_size=5&q=x";
  std::vector<Case> cases;
  cases.push_back(Case("summary", {"factor", "summary"})
                      .reply(Reply::json(200, ok_envelope(kSummaryData)))
                      .sends("GET", summary)
                      .prints(kSummaryOut));
  cases.push_back(Case("list with the defaults", {"factor", "list"})
                      .reply(Reply::json(200, ok_envelope(kListData)))
                      .sends("GET", "/open/v1/research/factors?page=1&page_size=5")
                      .prints(kListOut));
  cases.push_back(Case("list pairs keep their order whatever the command line's",
                       {"factor", "list", "--include-deleted", "--order", "desc", "--sort", "sharpe", "--tag", "t 1",
                        "--engine", "py", "--route", "R/1", "--q", "", "--page-size", "200", "--page", "3"})
                      .reply(Reply::json(200, ok_envelope(kListData)))
                      .sends("GET",
                             "/open/v1/research/factors?page=3&page_size=200&q=&route=R%2F1&engine=py&tag=t%201&"
                             "sort=sharpe&order=desc&include_deleted=true")
                      .prints(kListOut));
  cases.push_back(Case("get keeps the blanks around a name and its slash inside the segment",
                       {"factor", "get", " a/b "})
                      .reply(Reply::json(200, ok_envelope(kDetailData)))
                      .sends("GET", "/open/v1/research/factors/%20a%2Fb%20")
                      .prints(kDetailOut));
  cases.push_back(Case("delete without a reason sends an empty one", {"factor", "delete", "abc"})
                      .reply(Reply::json(200, ok_envelope(kDeleted)))
                      .sends("DELETE", abc, no_reason, json)
                      .prints(kDeleted + "\n"));
  cases.push_back(Case("delete sends the reason as typed", {"factor", "delete", "abc", "--reason", "  "})
                      .reply(Reply::json(200, ok_envelope(kDeleted)))
                      .sends("DELETE", abc, R"({"reason":"  "})", json)
                      .prints(kDeleted + "\n"));

  // Local checks: nothing is sent.
  cases.push_back(Case("page 0 is reported before the page size",
                       {"factor", "list", "--page", "0", "--page-size", "500"})
                      .fails(2, args_line("page 必须 >= 1")));
  cases.push_back(
      Case("page size 0", {"factor", "list", "--page-size", "0"}).fails(2, args_line("page-size 必须在 1..=200")));
  cases.push_back(
      Case("page size 201", {"factor", "list", "--page-size", "201"}).fails(2, args_line("page-size 必须在 1..=200")));
  cases.push_back(Case("blank name of get", {"factor", "get", "  "}).fails(2, args_line("factor_name 不得为空")));
  // ".." as a segment would be folded into the parent path: a delete of the library.
  cases.push_back(Case("a name the path cannot hold", {"factor", "delete", ".."})
                      .fails(2, args_line(R"(路径参数不能是 \".\" 或 \"..\")")));
  cases.push_back(Case("blank name of delete", {"factor", "delete", "\u3000", "--reason", "x"})
                      .fails(2, args_line("factor_name 不得为空")));

  // Read-only: the name is tested first, then the gate refuses the write.
  cases.push_back(Case("blank name under read-only", {"factor", "delete", " "})
                      .under_read_only()
                      .fails(2, args_line("factor_name 不得为空")));
  cases.push_back(
      Case("delete under read-only", {"factor", "delete", "abc"}).under_read_only().fails_with(8, {read_only_line}));
  cases.push_back(Case("reads work under read-only", {"factor", "summary"})
                      .under_read_only()
                      .reply(Reply::json(200, ok_envelope(kSummaryData)))
                      .sends("GET", summary)
                      .prints(kSummaryOut));

  // The delete is sent once, whatever happens to it.
  cases.push_back(Case("delete whose connection fails", {"factor", "delete", "abc"})
                      .reply(Reply::close())
                      .sends("DELETE", abc, no_reason, json)
                      .fails_with(7, {R"("action":"check_existing")", verify}));
  cases.push_back(Case("delete whose 2xx body is cut off", {"factor", "delete", "abc"})
                      .reply(Reply::cut_body(200, ok_envelope(kDeleted), 5))
                      .sends("DELETE", abc, no_reason, json)
                      .fails_with(7, {R"("action":"check_existing")", verify}));
  cases.push_back(Case("a 422 business code of the delete is a parameter problem", {"factor", "delete", "abc"})
                      .reply(Reply::json(200, R"({"code":42201,"msg":"参数不对","data":null})"))
                      .sends("DELETE", abc, no_reason, json)
                      .fails_with(2, {R"("action":"fix_params")", "参数不对"}));
  cases.push_back(Case("a delete answered with 500 is not repeated", {"factor", "delete", "abc"})
                      .reply(Reply::json(500, R"({"code":50000,"msg":"坏了"})"))
                      .sends("DELETE", abc, no_reason, json)
                      .fails_with(5, {"坏了"}));

  // Reads.
  cases.push_back(Case("the same 422 code on a read is retried, three attempts in all", {"factor", "get", "abc"})
                      .reply(Reply::json(200, busy))
                      .reply(Reply::json(200, busy))
                      .reply(Reply::json(200, busy))
                      .sends("GET", abc)
                      .sends("GET", abc)
                      .sends("GET", abc)
                      .fails_with(5, {R"("action":"retry_later")", "忙"}));
  cases.push_back(Case("a read that fails on the wire twice then succeeds", {"factor", "list", "--q", "x"})
                      .reply(Reply::close())
                      .reply(Reply::close())
                      .reply(Reply::json(200, ok_envelope(kListData)))
                      .sends("GET", list_q)
                      .sends("GET", list_q)
                      .sends("GET", list_q)
                      .prints(kListOut));
  cases.push_back(Case("data that is not the record", {"factor", "summary"})
                      .reply(Reply::json(200, ok_envelope(R"({"total_routes":1})")))
                      .sends("GET", summary)
                      .fails_with(6, {"研究信封 data 解析失败: "}));
  for (const auto& c : cases) check(c);
}

TEST_F(Factor, PrettyOutput) {
  BrxEnv env;
  env.set("BRX_BASE_URL", server.base_url());
  store_token(env);
  server.enqueue(Reply::json(200, ok_envelope(kDeleted)));
  const RunResult r = env.run({"factor", "delete", "abc", "--pretty"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"factor_name\": \"abc\",\n  \"is_deleted\": true\n}\n");
}

// Credentials come before any argument: nothing is tested, nothing is sent.
TEST_F(Factor, CredentialErrorsComeFirst) {
  BrxEnv env;
  env.set("BRX_BASE_URL", server.base_url());
  for (const std::vector<std::string>& args : {std::vector<std::string>{"factor", "list", "--page", "0"},
                                               std::vector<std::string>{"factor", "get", " "},
                                               std::vector<std::string>{"factor", "delete", " "}}) {
    const RunResult r = env.run(args);
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_NE(r.err.find(R"("action":"fix_auth")"), std::string::npos) << r.err;
  }
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
