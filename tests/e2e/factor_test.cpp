// brx factor through the built program against a fake platform: the request each
// subcommand sends, the document it prints, its local checks in order, the
// read-only gate and the single attempt of the soft delete.
#include "command_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

// Summary data with engine members out of order, no avg_sharpe on the route, no sharpe on f2 and
// no generated_at.
const std::string kSummaryData =
    R"({"total_routes":2,"total_factors":10,"deleted_factors":1,"total_evaluations":40,)"
    R"("engine_distribution":[{"count":7,"engine":"py","engine_full":"python"}],)"
    R"("route_distribution":[{"route_code":"R1","route_name":"动量","engine":"py","factor_count":7,"total":8,)"
    R"("top_factors":[{"factor_name":"f1","sharpe":1},{"factor_name":"f2"}]}],)"
    R"("tag_distribution":[{"tag":"t","count":3}]})";
// Expected print: members reordered, and absent optional members (avg_sharpe, f2's sharpe,
// generated_at) filled with null. The integer sharpe 1 is printed as 1.0.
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
// Expected print of kListData: creator, delete_reason and metrics are null, tags is [], and agg
// members are reordered with the missing ones null. The paging members follow items, and the
// zoneless time 2024-01-01 00:00:00 is read as UTC and shown as 08:00:00+08:00.
const std::string kListOut =
    R"({"items":[{"factor_name":"f1","factor_code":"close/open","compute_engine":"py","engine_full":"python",)"
    R"("description":"d","creator":null,"create_time":"2024-01-01T08:00:00+08:00","route":"R1","route_name":"动量",)"
    R"("is_deleted":false,"delete_reason":null,"tags":[],"metrics":null,"agg":{"best_sharpe":2.5,"mean_sharpe":null,)"
    R"("median_sharpe":null,"median_calmar":null,"pos_sharpe_ratio":null,"problem_count":3,"best_problem":null}}],)"
    R"("total":1,"page":1,"page_size":5,"sampled":1})"
    "\n";

// A deleted factor whose create_time cannot be parsed as a time and whose tags are objects.
const std::string kDetailData =
    R"({"factor_name":"abc","factor_code":"x","compute_engine":"py","engine_full":"python","description":"d",)"
    R"("creator":"u","create_time":"bad time","route":"R1","route_name":"n","is_deleted":true,)"
    R"("delete_reason":"dup","tags":[{"tag":"t","detail":"why"}]})";
// The unparseable time is printed verbatim rather than rejected, and the missing evaluations list
// becomes [].
const std::string kDetailOut =
    R"({"factor_name":"abc","factor_code":"x","compute_engine":"py","engine_full":"python","description":"d",)"
    R"("creator":"u","create_time":"bad time","route":"R1","route_name":"n","is_deleted":true,)"
    R"("delete_reason":"dup","tags":[{"tag":"t","detail":"why"}],"evaluations":[]})"
    "\n";

// Printed exactly as received plus a newline, so its two members are already in print order.
const std::string kDeleted = R"({"factor_name":"abc","is_deleted":true})";

// Each row drives one factor command; rows with neither replies nor seen requests are refused
// before anything is sent.
TEST(Factor, Commands) {
  // The content type every delete declares for its JSON body.
  const std::string json = "application/json";
  const std::string summary = "/open/v1/research/factors/summary";
  const std::string abc = "/open/v1/research/factors/abc";
  // The body a delete sends when --reason is not given: the reason member is present and empty,
  // not left out.
  const std::string no_reason = R"({"reason":""})";
  // Business code 42201 inside a 200 envelope. On a read it is retried, while the delete row with
  // the same code exits 2 as a parameter problem.
  const std::string busy = R"({"code":42201,"msg":"忙","data":null})";
  // The hint the unknown-outcome delete rows expect, naming the get command with its placeholder
  // left in.
  const std::string verify = write_lost("brx factor get <factor_name>");
  // The query for --q x with the default page and page size.
  const std::string list_q = "/open/v1/research/factors?page=1&page_size=5&q=x";
  std::vector<Row> cases;
  // A Seen given only method and path, for a bodiless GET.
  cases.push_back({.name = "summary",
                   .args = {"factor", "summary"},
                   .replies = {Reply::json(200, envelope(kSummaryData))},
                   .seen = {{"GET", summary}},
                   .out = kSummaryOut});
  // With no flags, page 1 and page_size 5 are still sent.
  cases.push_back({.name = "list with the defaults",
                   .args = {"factor", "list"},
                   .replies = {Reply::json(200, envelope(kListData))},
                   .seen = {{"GET", "/open/v1/research/factors?page=1&page_size=5"}},
                   .out = kListOut});
  // The query follows a fixed order: page, page_size, q, route, engine, tag, sort, order,
  // include_deleted. An empty --q still sends q=, a space becomes %20 and the slash in R/1 becomes
  // %2F. A page size of 200 is the largest accepted.
  cases.push_back({.name = "list pairs keep their order whatever the command line's",
                   .args = {"factor", "list", "--include-deleted", "--order", "desc", "--sort", "sharpe", "--tag",
                            "t 1", "--engine", "py", "--route", "R/1", "--q", "", "--page-size", "200", "--page", "3"},
                   .replies = {Reply::json(200, envelope(kListData))},
                   .seen = {{"GET",
                             "/open/v1/research/factors?page=3&page_size=200&q=&route=R%2F1&engine=py&tag=t%201&"
                             "sort=sharpe&order=desc&include_deleted=true"}},
                   .out = kListOut});
  // The leading and trailing spaces are kept and encoded, and the slash is escaped so the name
  // stays one path segment.
  cases.push_back({.name = "get keeps the blanks around a name and its slash inside the segment",
                   .args = {"factor", "get", " a/b "},
                   .replies = {Reply::json(200, envelope(kDetailData))},
                   .seen = {{"GET", "/open/v1/research/factors/%20a%2Fb%20"}},
                   .out = kDetailOut});
  // The JSON content type is declared even when the reason is empty.
  cases.push_back({.name = "delete without a reason sends an empty one",
                   .args = {"factor", "delete", "abc"},
                   .replies = {Reply::json(200, envelope(kDeleted))},
                   .seen = {{"DELETE", abc, no_reason, json}},
                   .out = kDeleted + "\n"});
  // A reason of two spaces is sent untrimmed, while the name is checked for blankness.
  cases.push_back({.name = "delete sends the reason as typed",
                   .args = {"factor", "delete", "abc", "--reason", "  "},
                   .replies = {Reply::json(200, envelope(kDeleted))},
                   .seen = {{"DELETE", abc, R"({"reason":"  "})", json}},
                   .out = kDeleted + "\n"});

  // Local checks: nothing is sent.
  cases.push_back({.name = "page 0 is reported before the page size",
                   .args = {"factor", "list", "--page", "0", "--page-size", "500"},
                   .exit_code = 2,
                   .err_line = args_line("page 必须 >= 1")});
  // Sizes 0 and 201 fail the same 1..=200 check, so both bounds are inclusive.
  cases.push_back({.name = "page size 0",
                   .args = {"factor", "list", "--page-size", "0"},
                   .exit_code = 2,
                   .err_line = args_line("page-size 必须在 1..=200")});
  // One past the upper bound; 200 itself passes in the ordering row above.
  cases.push_back({.name = "page size 201",
                   .args = {"factor", "list", "--page-size", "201"},
                   .exit_code = 2,
                   .err_line = args_line("page-size 必须在 1..=200")});
  // A name of spaces only counts as blank, even though get otherwise keeps surrounding spaces.
  cases.push_back({.name = "blank name of get",
                   .args = {"factor", "get", "  "},
                   .exit_code = 2,
                   .err_line = args_line("factor_name 不得为空")});
  // ".." as a segment would be folded into the parent path: a delete of the library.
  cases.push_back({.name = "a name the path cannot hold",
                   .args = {"factor", "delete", ".."},
                   .exit_code = 2,
                   .err_line = args_line(R"(路径参数不能是 \".\" 或 \"..\")")});
  // U+3000, the ideographic space, counts as blank, and the name fails before --reason is
  // considered.
  cases.push_back({.name = "blank name of delete",
                   .args = {"factor", "delete", "\u3000", "--reason", "x"},
                   .exit_code = 2,
                   .err_line = args_line("factor_name 不得为空")});

  // Read-only: the name is tested first, then the gate refuses the write.
  cases.push_back({.name = "blank name under read-only",
                   .args = {"factor", "delete", " "},
                   .exit_code = 2,
                   .err_line = args_line("factor_name 不得为空"),
                   .read_only = true});
  // Exit 8 with no request recorded: the gate stops a valid delete before it is sent.
  cases.push_back({.name = "delete under read-only",
                   .args = {"factor", "delete", "abc"},
                   .exit_code = 8,
                   .err_starts = kReadOnly,
                   .read_only = true});
  // The gate applies to writes only, so summary is sent and printed as usual.
  cases.push_back({.name = "reads work under read-only",
                   .args = {"factor", "summary"},
                   .replies = {Reply::json(200, envelope(kSummaryData))},
                   .seen = {{"GET", summary}},
                   .out = kSummaryOut,
                   .read_only = true});

  // The delete is sent once, whatever happens to it.
  cases.push_back({.name = "delete whose connection fails",
                   .args = {"factor", "delete", "abc"},
                   .replies = {Reply::close()},
                   .seen = {{"DELETE", abc, no_reason, json}},
                   .exit_code = 7,
                   .err_has = {R"("action":"check_existing")", verify}});
  // A success status whose body stops short is treated like a lost connection: one attempt, exit 7
  // and check_existing.
  cases.push_back({.name = "delete whose 2xx body is cut off",
                   .args = {"factor", "delete", "abc"},
                   .replies = {Reply::cut_body(200, envelope(kDeleted), 5)},
                   .seen = {{"DELETE", abc, no_reason, json}},
                   .exit_code = 7,
                   .err_has = {R"("action":"check_existing")", verify}});
  // The code that a read retries (see busy) becomes, on a delete, a parameter error with exit 2
  // after one attempt.
  cases.push_back({.name = "a 422 business code of the delete is a parameter problem",
                   .args = {"factor", "delete", "abc"},
                   .replies = {Reply::json(200, R"({"code":42201,"msg":"参数不对","data":null})")},
                   .seen = {{"DELETE", abc, no_reason, json}},
                   .exit_code = 2,
                   .err_has = {R"("action":"fix_params")", "参数不对"}});
  // A 500 on a delete exits 5 after a single DELETE, where a read would be tried again.
  cases.push_back({.name = "a delete answered with 500 is not repeated",
                   .args = {"factor", "delete", "abc"},
                   .replies = {Reply::json(500, R"({"code":50000,"msg":"坏了"})")},
                   .seen = {{"DELETE", abc, no_reason, json}},
                   .exit_code = 5,
                   .err_has = {"坏了"}});

  // Reads.
  cases.push_back({.name = "the same 422 code on a read is retried, three attempts in all",
                   .args = {"factor", "get", "abc"},
                   .replies = {Reply::json(200, busy), Reply::json(200, busy), Reply::json(200, busy)},
                   .seen = {{"GET", abc}, {"GET", abc}, {"GET", abc}},
                   .exit_code = 5,
                   .err_has = {R"("action":"retry_later")", "忙"}});
  // Two lost connections and then a success make three GETs. The busy row gives up at the same
  // count, so three attempts is the limit.
  cases.push_back({.name = "a read that fails on the wire twice then succeeds",
                   .args = {"factor", "list", "--q", "x"},
                   .replies = {Reply::close(), Reply::close(), Reply::json(200, envelope(kListData))},
                   .seen = {{"GET", list_q}, {"GET", list_q}, {"GET", list_q}},
                   .out = kListOut});
  // Data holding only total_routes lacks required members and fails with exit 6 after a single
  // GET.
  cases.push_back({.name = "data that is not the record",
                   .args = {"factor", "summary"},
                   .replies = {Reply::json(200, envelope(R"({"total_routes":1})"))},
                   .seen = {{"GET", summary}},
                   .exit_code = 6,
                   .err_has = {"研究信封 data 解析失败: "}});
  // --pretty placed after the subcommand's arguments still gives the two-space indented form.
  cases.push_back({.name = "pretty output",
                   .args = {"factor", "delete", "abc", "--pretty"},
                   .replies = {Reply::json(200, envelope(kDeleted))},
                   .seen = {{"DELETE", abc, no_reason, json}},
                   .out = "{\n  \"factor_name\": \"abc\",\n  \"is_deleted\": true\n}\n"});
  run_rows(cases);
}

}  // namespace
