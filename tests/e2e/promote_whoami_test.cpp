// The promotion and whoami commands through the built program against a fake
// platform: the promotion request with its body and checks, the read-only gate,
// the lost answer of a promotion, and the reads with their retry.
#include "command_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

// Without the four members that may be missing.
const std::string kBareIn =
    R"({"updated_at":"2024-06-01T01:00:00Z","created_at":"2024-06-01T00:00:00Z","registered":false,)"
    R"("phase":"queued","status":"pending","strategy_code":"S1","promotion_id":"P1"})";
// kBareIn as printed. Members come in a fixed order, and the four absent ones (experiment_id,
// lifecycle, realtime, error) print as null. Each UTC timestamp is shifted to +08:00, so 01:00:00Z
// becomes 09:00:00+08:00.
const std::string kBareOut =
    R"({"promotion_id":"P1","experiment_id":null,"strategy_code":"S1","status":"pending","phase":"queued",)"
    R"("registered":false,"lifecycle":null,"realtime":null,"error":null,"created_at":"2024-06-01T08:00:00+08:00",)"
    R"("updated_at":"2024-06-01T09:00:00+08:00"})";

// Checks run in the order id, code, blank memo, memo length, and only then the read-only gate. The
// rows marked read_only that still end in exit 2 show that the checks come first.
TEST(Promote, Start) {
  // Expected POST to the promote endpoint with a JSON content type. The path argument must already
  // hold the percent-encoded id and code, e.g. "E%201/strategies/a%2Fb".
  const auto post = [](const std::string& path, const std::string& body) {
    return Seen{"POST", "/open/v1/research/experiments/" + path + "/promote", body, kJson};
  };
  // One character past the 10000 limit, which the error line reports as 10001.
  const std::string memo_10001(10001, 'x');
  // Ten thousand copies of a three-byte UTF-8 character make 30000 bytes but 10000 characters. The
  // memo passes because the limit counts characters.
  const std::string memo_10000_chinese = [] {
    std::string s;
    for (int i = 0; i < 10000; ++i) s += "字";
    return s;
  }();

  // The memo is trimmed at both ends, newline included, and its quotes are JSON-escaped; id and
  // code are never trimmed. A lost POST is not repeated: the spare reply stays unused, and the
  // outcome is exit 7 with check_existing. A 409 refusal is also exit 7 but carries no
  // remediation. A 42201 business code inside a 200 envelope is exit 2.
  const std::vector<Row> cases = {
      {.name = "without a memo the body is empty",
       .args = {"promote", "start", "E1", "S1"},
       .replies = {Reply::json(200, envelope(kBareIn))},
       .seen = {post("E1/strategies/S1", "{}")},
       .out = kBareOut + "\n"},
      {.name = "the memo is sent trimmed",
       .args = {"promote", "start", "E1", "S1", "--memo", "  note \"1\"\n"},
       .replies = {Reply::json(200, envelope(kBareIn))},
       .seen = {post("E1/strategies/S1", R"({"memo":"note \"1\""})")},
       .out = kBareOut + "\n"},
      {.name = "a memo of ten thousand Chinese characters passes",
       .args = {"promote", "start", "E1", "S1", "--memo", memo_10000_chinese},
       .replies = {Reply::json(200, envelope(kBareIn))},
       .seen = {post("E1/strategies/S1", R"({"memo":")" + memo_10000_chinese + "\"}")},
       .out = kBareOut + "\n"},
      {.name = "id and code each stay one segment, untrimmed",
       .args = {"promote", "start", "E 1", "a/b"},
       .replies = {Reply::json(200, envelope(kBareIn))},
       .seen = {post("E%201/strategies/a%2Fb", "{}")},
       .out = kBareOut + "\n"},
      {.name = "the id is tested before the code",
       .args = {"promote", "start", "  ", "  ", "--memo", " "},
       .exit_code = 2,
       .err_line = args_line("id 不得为空"),
       .read_only = true},
      {.name = "a blank code",
       .args = {"promote", "start", "E1", "\u3000", "--memo", " "},
       .exit_code = 2,
       .err_line = args_line("code 不得为空")},
      {.name = "a blank memo comes before the gate",
       .args = {"promote", "start", "E1", "S1", "--memo", " \n\t"},
       .exit_code = 2,
       .err_line = args_line("--memo 不能是空白；不需要写笔记就别传这个参数"),
       .read_only = true},
      {.name = "a memo over the limit",
       .args = {"promote", "start", "E1", "S1", "--memo", memo_10001},
       .exit_code = 2,
       .err_line = args_line("memo 最多 10000 个字符（按 Unicode 字符计，非字节），当前 10001 个")},
      {.name = "refused under read-only",
       .args = {"promote", "start", "E1", "S1", "--memo", "note"},
       .exit_code = 8,
       .err_starts = kReadOnly,
       .read_only = true},
      {.name = "a lost connection is an outcome to check, not repeated",
       .args = {"promote", "start", "E1", "S1"},
       .replies = {Reply::close()},
       .spare = {Reply::json(200, envelope(kBareIn))},
       .seen = {post("E1/strategies/S1", "{}")},
       .exit_code = 7,
       .err_starts = R"({"error":{"kind":"network","action":"check_existing",)",
       .err_has = {write_lost("brx strategy list")}},
      {.name = "a refusal is returned without remediation",
       .args = {"promote", "start", "E1", "S1"},
       .replies = {Reply::json(409, R"({"code":40907,"msg":"已在晋升"})")},
       .seen = {post("E1/strategies/S1", "{}")},
       .exit_code = 7,
       .err_has = {R"("message":"已在晋升","status":409,"code":"40907")"},
       .err_lacks = {"remediation"}},
      {.name = "a business error of the write at 422 is the caller's to fix",
       .args = {"promote", "start", "E1", "S1"},
       .replies = {Reply::json(200, R"({"code":42201,"msg":"候选未通过","data":null})")},
       .seen = {post("E1/strategies/S1", "{}")},
       .exit_code = 2,
       .err_has = {R"("code":"42201")"}},
  };
  run_rows(cases);
}

// Both reads are allowed under read-only and are sent again after a lost connection, unlike the
// promotion POST above.
TEST(Promote, GetAndWhoami) {
  // Every member is present. realtime passes through unchanged, keeping 1 an integer and 1.5 as it
  // is, and 00:00:00Z prints as 08:00:00+08:00.
  const std::string full_in =
      R"({"promotion_id":"P1","experiment_id":"E1","strategy_code":"S1","status":"done","phase":"consumed",)"
      R"("registered":true,"lifecycle":"paused","realtime":{"a":1,"b":[1.5]},"error":"none",)"
      R"("created_at":"2024-06-01T00:00:00Z","updated_at":"2024-06-01T00:00:00Z"})";
  const std::string full_out =
      R"({"promotion_id":"P1","experiment_id":"E1","strategy_code":"S1","status":"done","phase":"consumed",)"
      R"("registered":true,"lifecycle":"paused","realtime":{"a":1,"b":[1.5]},"error":"none",)"
      R"("created_at":"2024-06-01T08:00:00+08:00","updated_at":"2024-06-01T08:00:00+08:00"})";
  // GETs carry an empty body and no content type, hence std::nullopt.
  const Seen get_p1{"GET", "/open/v1/research/promotions/P1", "", std::nullopt};
  const Seen whoami{"GET", "/open/v1/research/whoami", "", std::nullopt};

  // A lost GET is sent again once and then succeeds, and "#" in the id is encoded as %23. A 404 is
  // sent once and ends in exit 2. whoami prints only user_id, dropping name, and fails with exit 6
  // when user_id is missing. An envelope code 40101 without msg yields the message "HTTP 200" and
  // exit 3. A 422 answer to a read is tried three times before exit 5.
  const std::vector<Row> cases = {
      {.name = "get, under read-only",
       .args = {"promote", "get", "P1"},
       .replies = {Reply::json(200, envelope(full_in))},
       .seen = {get_p1},
       .out = full_out + "\n",
       .read_only = true},
      {.name = "get with members missing",
       .args = {"promote", "get", "P1"},
       .replies = {Reply::json(200, envelope(kBareIn))},
       .seen = {get_p1},
       .out = kBareOut + "\n"},
      {.name = "get read again after a lost connection",
       .args = {"promote", "get", "P1"},
       .replies = {Reply::close(), Reply::json(200, envelope(kBareIn))},
       .seen = {get_p1, get_p1},
       .out = kBareOut + "\n"},
      {.name = "get of a promotion id that needs encoding",
       .args = {"promote", "get", "p#1"},
       .replies = {Reply::json(200, envelope(kBareIn))},
       .seen = {{"GET", "/open/v1/research/promotions/p%231", "", std::nullopt}},
       .out = kBareOut + "\n"},
      {.name = "get of a blank promotion id",
       .args = {"promote", "get", " "},
       .exit_code = 2,
       .err_line = args_line("promotion_id 不得为空")},
      {.name = "get of an unknown promotion is not repeated",
       .args = {"promote", "get", "P1"},
       .replies = {Reply::json(404, R"({"code":40401,"msg":"没有这个任务"})")},
       .seen = {get_p1},
       .exit_code = 2,
       .err_has = {R"("message":"没有这个任务","status":404,"code":"40401")"}},
      {.name = "whoami, under read-only",
       .args = {"whoami"},
       .replies = {Reply::json(200, envelope(R"({"user_id":"u-1","name":"ignored"})"))},
       .seen = {whoami},
       .out = "{\"user_id\":\"u-1\"}\n",
       .read_only = true},
      {.name = "whoami pretty",
       .args = {"whoami", "--pretty"},
       .replies = {Reply::json(200, envelope(R"({"user_id":"u-1"})"))},
       .seen = {whoami},
       .out = "{\n  \"user_id\": \"u-1\"\n}\n"},
      {.name = "whoami refused in the envelope",
       .args = {"whoami"},
       .replies = {Reply::json(200, R"({"code":40101,"data":null})")},
       .seen = {whoami},
       .exit_code = 3,
       .err_has = {R"("message":"HTTP 200","status":200,"code":"40101")"}},
      {.name = "a 422 of a read is retried until the policy gives up",
       .args = {"whoami"},
       .replies = {Reply::json(422, R"({"code":42201,"msg":"稍后"})"),
                   Reply::json(422, R"({"code":42201,"msg":"稍后"})"),
                   Reply::json(422, R"({"code":42201,"msg":"稍后"})")},
       .seen = {whoami, whoami, whoami},
       .exit_code = 5,
       .err_has = {R"("action":"retry_later")"}},
      {.name = "whoami without a user id",
       .args = {"whoami"},
       .replies = {Reply::json(200, envelope("{}"))},
       .seen = {whoami},
       .exit_code = 6,
       .err_has = {R"("message":"研究信封 data 解析失败: )", "user_id"}},
  };
  run_rows(cases);
}

}  // namespace
