// The gift-code commands through the built program against a fake platform: the
// requests each sends, what it prints, its argument checks in order, the
// read-only gate of the writes, and how failed writes and claims are reported.
#include "command_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

// Thirty-two lowercase hex characters, the form that preview, revoke and claim accept. The rows
// refuse an uppercase variant, a 31-character one and one containing a quote.
const std::string kCode = "0123456789abcdef0123456789abcdef";

// Gift view input with its members reversed, an unknown "extra" member and UTC times.
const std::string kViewIn =
    R"({"expires_at":"2024-05-04T00:00:00Z","created_at":"2024-05-01T00:00:00Z","ttl_days":3,"claimed":0,)"
    R"("max_claims":5,"strategy_codes":["A","B"],"gift_code":")" +
    kCode + R"(","extra":1})";
// Expected print: declared order, extra dropped, unavailable_strategy_codes filled as [], and
// times moved to +08:00, so 2024-05-04T00:00:00Z becomes 2024-05-04T08:00:00+08:00.
const std::string kViewOut = R"({"gift_code":")" + kCode +
                             R"(","strategy_codes":["A","B"],"max_claims":5,"claimed":0,"ttl_days":3,)"
                             R"("created_at":"2024-05-01T08:00:00+08:00","expires_at":"2024-05-04T08:00:00+08:00",)"
                             R"("unavailable_strategy_codes":[]})";

// Builds a "gift create" command line with one --strategy pair per code in the given order, then
// the remaining arguments. For example, {"A", " A "} with {"--max-claims", "5"} gives gift create
// --strategy A --strategy " A " --max-claims 5.
std::vector<std::string> create_args(const std::vector<std::string>& strategies, const std::vector<std::string>& rest) {
  std::vector<std::string> args{"gift", "create"};
  for (const auto& s : strategies) {
    args.push_back("--strategy");
    args.push_back(s);
  }
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

// Create rows: how the strategy list is cleaned, the body sent, each range check in its order, and
// how write failures are reported.
TEST(Gift, CreateRequestsAndChecks) {
  const std::vector<std::string> ten{"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9", "S10"};
  // Ten codes plus "S1" again and " S10\t", which trims to S10. That makes twelve arguments but
  // ten distinct codes, the most allowed.
  std::vector<std::string> twelve = ten;
  twelve.push_back("S1");
  twelve.push_back(" S10\t");
  // Eleven distinct codes, one over the limit, so the error reports 11.
  std::vector<std::string> eleven = ten;
  eleven.push_back("S11");
  // The deduplicated list keeps the order of first appearance.
  const std::string ten_json = R"(["S1","S2","S3","S4","S5","S6","S7","S8","S9","S10"])";
  // The body members come in name order. From A, " A ", B the trimmed duplicate drops out, and
  // ttl_days defaults to 3.
  const Seen default_post{"POST", "/open/v1/research/gifts",
                          R"({"max_claims":5,"strategy_codes":["A","B"],"ttl_days":3})", kJson};

  // Checks run in this order: a blank strategy, then no strategy, then the distinct count, then
  // max-claims (1 to 100, with 100 accepted above), then ttl-days, all before the read-only gate.
  // A write that fails after sending is never sent a second time.
  const std::vector<Row> cases = {
      {.name = "duplicates trimmed and dropped, ttl defaults to 3",
       .args = create_args({"A", " A ", "B"}, {"--max-claims", "5"}),
       .replies = {Reply::json(200, envelope(kViewIn))},
       .seen = {default_post},
       .out = kViewOut + "\n"},
      {.name = "ten distinct codes given twelve times, the largest limits",
       .args = create_args(twelve, {"--max-claims", "100", "--ttl-days", "7"}),
       .replies = {Reply::json(200, envelope(kViewIn))},
       .seen = {{"POST", "/open/v1/research/gifts",
                 R"({"max_claims":100,"strategy_codes":)" + ten_json + R"(,"ttl_days":7})", kJson}},
       .out = kViewOut + "\n"},
      {.name = "one day, one claim",
       .args = create_args({"A"}, {"--max-claims", "1", "--ttl-days", "1"}),
       .replies = {Reply::json(200, envelope(kViewIn))},
       .seen = {{"POST", "/open/v1/research/gifts", R"({"max_claims":1,"strategy_codes":["A"],"ttl_days":1})", kJson}},
       .out = kViewOut + "\n"},
      // Every check runs before the gate, so read-only shows their order too.
      {.name = "a blank strategy comes before a bad max-claims",
       .args = create_args({"A", "  "}, {"--max-claims", "0"}),
       .exit_code = 2,
       .err_line = args_line("--strategy 不能是空串"),
       .read_only = true},
      {.name = "a strategy of Unicode spaces is blank",
       .args = create_args({"\u3000"}, {"--max-claims", "5"}),
       .exit_code = 2,
       .err_line = args_line("--strategy 不能是空串")},
      {.name = "no strategy",
       .args = create_args({}, {"--max-claims", "0", "--ttl-days", "2"}),
       .exit_code = 2,
       .err_line = args_line("至少用 --strategy 指定一条实盘库策略")},
      {.name = "eleven distinct strategies",
       .args = create_args(eleven, {"--max-claims", "0"}),
       .exit_code = 2,
       .err_line = args_line("一个赠予码最多打包 10 条策略，去重后当前 11 条")},
      {.name = "max-claims 0 before a bad ttl",
       .args = create_args({"A"}, {"--max-claims", "0", "--ttl-days", "2"}),
       .exit_code = 2,
       .err_line = args_line("--max-claims 须在 1～100 之间（按去重人数计）"),
       .read_only = true},
      {.name = "max-claims 101",
       .args = create_args({"A"}, {"--max-claims", "101"}),
       .exit_code = 2,
       .err_line = args_line("--max-claims 须在 1～100 之间（按去重人数计）")},
      {.name = "read-only after the checks",
       .args = create_args({"A"}, {"--max-claims", "5"}),
       .exit_code = 8,
       .err_starts = kReadOnly,
       .err_has = {R"("retryable":false)"},
       .read_only = true},
      {.name = "a lost connection is an outcome to check",
       .args = create_args({"A", "B"}, {"--max-claims", "5"}),
       .replies = {Reply::close()},
       .seen = {default_post},
       .exit_code = 7,
       .err_starts = R"({"error":{"kind":"network","action":"check_existing",)",
       .err_has = {write_lost("brx gift list")}},
      {.name = "an answer cut short is an outcome to check, not repeated",
       .args = create_args({"A", "B"}, {"--max-claims", "5"}),
       .replies = {Reply::cut_body(200, envelope(kViewIn), 10)},
       .seen = {default_post},
       .exit_code = 7,
       .err_has = {R"("action":"check_existing")", R"("message":"读取响应失败: )", write_lost("brx gift list")}},
      {.name = "a server error of a write is not repeated",
       .args = create_args({"A", "B"}, {"--max-claims", "5"}),
       .replies = {Reply::json(500, R"({"code":50001,"msg":"忙"})")},
       .spare = {Reply::json(200, envelope(kViewIn))},
       .seen = {default_post},
       .exit_code = 5,
       .err_has = {R"("message":"忙","status":500,"code":"50001")"}},
  };
  run_rows(cases);

  // Only 1, 3 and 7 are accepted for ttl-days; each refused value, including 2 and 5 between them,
  // gets a row of its own.
  for (const char* ttl : {"0", "2", "5", "8", "255"}) {
    run_row({.name = std::string("ttl-days ") + ttl,
             .args = create_args({"A"}, {"--max-claims", "5", "--ttl-days", ttl}),
             .exit_code = 2,
             .err_line = args_line("--ttl-days 仅支持 1 / 3 / 7")});
  }
}

// Preview item A lacks description and reason; the print fills description with an empty string
// but reason with null.
TEST(Gift, ReadsListAndPreview) {
  const std::string preview_in =
      R"({"already_claimed":false,"claimable":true,"expires_at":"2024-05-04T00:00:00Z","remaining_claims":4,)"
      R"("items":[{"available":true,"strategy_code":"A"},)"
      R"({"strategy_code":"B","description":"动量","available":false,"reason":"已停用"}],"from_user_id":"u1"})";
  // Expected preview print: from_user_id first, item members reordered, and the time moved to
  // +08:00.
  const std::string preview_out =
      R"({"from_user_id":"u1","items":[{"strategy_code":"A","description":"","available":true,"reason":null},)"
      R"({"strategy_code":"B","description":"动量","available":false,"reason":"已停用"}],"remaining_claims":4,)"
      R"("expires_at":"2024-05-04T08:00:00+08:00","claimable":true,"already_claimed":false})";
  const Seen list_get{"GET", "/open/v1/research/gifts", "", std::nullopt};
  // The preview path puts the code as its own segment before /preview.
  const Seen preview_get{"GET", "/open/v1/research/gifts/" + kCode + "/preview", "", std::nullopt};

  // The list prints an empty items array when the data has none, and a lost connection on a read
  // is followed by a second GET. An item with only gift_code fails parsing with exit 6. A 404
  // preview is tried once and exits 2, and the uppercase code is refused locally with the message
  // quoting it.
  const std::vector<Row> cases = {
      {.name = "list",
       .args = {"gift", "list"},
       .replies = {Reply::json(200, envelope(R"({"items":[)" + kViewIn + "]}"))},
       .seen = {list_get},
       .out = R"({"items":[)" + kViewOut + "]}\n"},
      {.name = "list without items, under read-only",
       .args = {"gift", "list"},
       .replies = {Reply::json(200, envelope("{}"))},
       .seen = {list_get},
       .out = "{\"items\":[]}\n",
       .read_only = true},
      {.name = "list read again after a lost connection",
       .args = {"--pretty", "gift", "list"},
       .replies = {Reply::close(), Reply::json(200, envelope(R"({"items":[]})"))},
       .seen = {list_get, list_get},
       .out = "{\n  \"items\": []\n}\n"},
      {.name = "list data that is not the record",
       .args = {"gift", "list"},
       .replies = {Reply::json(200, envelope(R"({"items":[{"gift_code":"x"}]})"))},
       .seen = {list_get},
       .exit_code = 6,
       .err_has = {R"("message":"研究信封 data 解析失败: )"}},
      {.name = "preview, under read-only",
       .args = {"gift", "preview", kCode},
       .replies = {Reply::json(200, envelope(preview_in))},
       .seen = {preview_get},
       .out = preview_out + "\n",
       .read_only = true},
      {.name = "preview of an unknown code is not repeated",
       .args = {"gift", "preview", kCode},
       .replies = {Reply::json(404, R"({"code":40401,"msg":"码不存在"})")},
       .seen = {preview_get},
       .exit_code = 2,
       .err_has = {R"("message":"码不存在","status":404,"code":"40401")"}},
      {.name = "preview of a malformed code",
       .args = {"gift", "preview", "0123456789ABCDEF0123456789abcdef"},
       .exit_code = 2,
       .err_line = args_line(R"(gift_code 必须是 32 位小写十六进制串，当前: \"0123456789ABCDEF0123456789abcdef\")")},
  };
  run_rows(cases);
}

TEST(Gift, RevokeAndClaim) {
  // The revoke sends no body and no content type, while the claim below posts an empty body
  // declared as JSON.
  const Seen revoke{"DELETE", "/open/v1/research/gifts/" + kCode, "", std::nullopt};
  const Seen claim{"POST", "/open/v1/research/gifts/" + kCode + "/claim", "", kJson};
  // Claim result with its item members reversed; claimed_out shows the printed order.
  const std::string claimed_in =
      R"({"items":[{"renamed":true,"inserted":true,"strategy_code":"A_G1","origin_strategy_code":"A"}],)"
      R"("from_user_id":"u1"})";
  const std::string claimed_out =
      R"({"from_user_id":"u1","items":[{"origin_strategy_code":"A","strategy_code":"A_G1","inserted":true,)"
      R"("renamed":true}]})";
  // One character short of the 32 the code check requires.
  const std::string short_code = kCode.substr(1);

  // Format checks come before the read-only gate for both revoke and claim. The same code 40907
  // brings a remediation on a claim but none on a revoke. In the quote row the quote is escaped
  // twice: once where the message quotes the code, and once by the JSON of the error line. A 403
  // exits 3 with the auth action and no remediation, while 40908 in a 200 envelope exits 7 with
  // one.
  const std::vector<Row> cases = {
      {.name = "revoke",
       .args = {"gift", "revoke", kCode},
       .replies = {Reply::json(200, envelope(R"({"revoked":true})"))},
       .seen = {revoke},
       .out = "{\"revoked\":true}\n"},
      {.name = "revoke of a short code, under read-only",
       .args = {"gift", "revoke", short_code},
       .exit_code = 2,
       .err_line = args_line(R"(gift_code 必须是 32 位小写十六进制串，当前: \")" + short_code + R"(\")"),
       .read_only = true},
      {.name = "revoke under read-only",
       .args = {"gift", "revoke", kCode},
       .exit_code = 8,
       .err_has = {R"("action":"not_permitted")"},
       .read_only = true},
      {.name = "revoke with a lost connection",
       .args = {"gift", "revoke", kCode},
       .replies = {Reply::close()},
       .seen = {revoke},
       .exit_code = 7,
       .err_has = {R"("action":"check_existing")", write_lost("brx gift list")}},
      {.name = "a refused revoke carries no claim hints",
       .args = {"gift", "revoke", kCode},
       .replies = {Reply::json(409, R"({"code":40907,"msg":"已用尽"})")},
       .seen = {revoke},
       .exit_code = 7,
       .err_has = {R"("code":"40907")"},
       .err_lacks = {"remediation"}},
      {.name = "claim sends an empty body announced as JSON",
       .args = {"gift", "claim", kCode},
       .replies = {Reply::json(200, envelope(claimed_in))},
       .seen = {claim},
       .out = claimed_out + "\n"},
      {.name = "claim of a code with a quote in it",
       .args = {"gift", "claim", "a\"b"},
       .exit_code = 2,
       .err_line = args_line(R"(gift_code 必须是 32 位小写十六进制串，当前: \"a\\\"b\")"),
       .read_only = true},
      {.name = "claim under read-only",
       .args = {"gift", "claim", kCode},
       .exit_code = 8,
       .err_has = {R"("action":"not_permitted")"},
       .read_only = true},
      {.name = "claim with a lost connection names the preview with its placeholder",
       .args = {"gift", "claim", kCode},
       .replies = {Reply::close()},
       .seen = {claim},
       .exit_code = 7,
       .err_has = {write_lost("brx gift preview <gift_code>"), "先跑 `brx gift preview <gift_code>` 查证"}},
      {.name = "claim of an exhausted code",
       .args = {"gift", "claim", kCode},
       .replies = {Reply::json(409, R"({"code":40907,"msg":"名额已满"})")},
       .seen = {claim},
       .exit_code = 7,
       .err_has = {R"("message":"名额已满","status":409,"code":"40907")",
                   R"("remediation":{"howTo":"这个赠予码的领取名额已经被别人领完了)"}},
      {.name = "claim refused in the envelope while another claim runs",
       .args = {"gift", "claim", kCode},
       .replies = {Reply::json(200, R"({"code":40908,"msg":"领取中","data":null})")},
       .seen = {claim},
       .exit_code = 7,
       .err_has = {R"("status":200,"code":"40908")", R"("remediation":{"howTo":"同一个码的另一次领取正在进行中)"}},
      {.name = "other refusals of a claim carry no remediation",
       .args = {"gift", "claim", kCode},
       .replies = {Reply::json(403, R"({"code":40301,"msg":"不能领自己的码"})")},
       .seen = {claim},
       .exit_code = 3,
       .err_line =
           R"({"error":{"kind":"api","action":"fix_auth","message":"不能领自己的码","status":403,"code":"40301",)"
           R"("retryable":false}})"
           "\n",
       .err_lacks = {"remediation"}},
  };
  run_rows(cases);
}

}  // namespace
