// brx route and brx problem through the built program against a fake platform:
// the requests seen (method, target with query, body), what is printed, the
// checks of the JSON bodies read from stdin and their order against the
// read-only gate, and what a write whose answer was lost reports.
#include "command_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

// A problem record as the platform sends it: members in no set order, plus a member (extra) that
// no printed form keeps. The rows that read it compare their output against kProblemPrinted.
const std::string kProblemJson =
    R"({"type_label":"选股","problem_type":"alpha","symbols":["000001.SZ"],"source":"user","name":"N",)"
    R"("freq":"1d","editable":true,"description":"D","dataset":"stock","code":"P1","extra":1})";
// The same record as the program prints it. extra is dropped, and the members follow one fixed
// order rather than a sort, since problem_type and type_label come after symbols. The get row
// further down shows where the optional domains and time_segments fall in that order, and shows
// that a missing symbols prints as [].
const std::string kProblemPrinted =
    R"({"code":"P1","dataset":"stock","description":"D","editable":true,"freq":"1d","name":"N","source":"user",)"
    R"("symbols":["000001.SZ"],"problem_type":"alpha","type_label":"选股"})";

// route adopted keeps only routeCode and then name from each item, in the order received, and
// drops the other members. route create reads one JSON object from stdin and tests it before the
// read-only gate. Empty or blank input, a non-object and bad JSON exit 2, undecodable bytes exit
// 6, and the gate exits 8. Once the POST is sent it is not repeated. A lost or cut answer exits 7
// with a hint to list routes, a 503 exits 5 and leaves the spare reply unused, and an answer
// lacking routeCode exits 6.
TEST(RouteProblem, Routes) {
  // Serves both as a reply and as the expected output. A create prints the reply reduced to
  // routeCode, so the first create row, whose reply also carries other, still prints just this.
  const std::string created = R"({"routeCode":"RC1"})";
  run_rows({
      {.args = {"route", "adopted"},
       .replies = {Reply::json(200, R"([{"name":"动量","routeCode":"R1","x":1},{"routeCode":"R2","name":"N2"}])")},
       .seen = {{"GET", "/open/v1/strategy/routes/adopted", ""}},
       .out = R"([{"routeCode":"R1","name":"动量"},{"routeCode":"R2","name":"N2"}])"
              "\n"},
      {.args = {"route", "adopted"},
       .replies = {Reply::json(200, "[]")},
       .seen = {{"GET", "/open/v1/strategy/routes/adopted", ""}},
       .out = "[]\n"},
      // The body goes out compact with its keys sorted at every level, numbers as read.
      {.args = {"route", "create"},
       .stdin_text = " {\"b\":1,\"a\":{\"d\":\"东\",\"c\":[1,2.5,-3]}}\n",
       .replies = {Reply::json(200, R"({"routeCode":"RC1","other":true})")},
       .seen = {{"POST", "/open/v1/strategy/routes", R"({"a":{"c":[1,2.5,-3],"d":"东"},"b":1})", kJson}},
       .out = created + "\n"},
      {.args = {"route", "create"},
       .stdin_text = "{}",
       .replies = {Reply::json(200, created)},
       .seen = {{"POST", "/open/v1/strategy/routes", "{}", kJson}},
       .out = created + "\n"},
      {.args = {"route", "create"},
       .exit_code = 2,
       .err_line = args_line("stdin 为空：创建类命令需从 stdin 传入一份 JSON body")},
      {.args = {"route", "create"},
       .stdin_text = " \n\t",
       .exit_code = 2,
       .err_line = args_line("stdin 为空：创建类命令需从 stdin 传入一份 JSON body")},
      {.args = {"route", "create"},
       .stdin_text = "[1]",
       .exit_code = 2,
       .err_line = args_line("stdin JSON 必须是一个对象 {…}")},
      {.args = {"route", "create"},
       .stdin_text = "\"x\"",
       .exit_code = 2,
       .err_line = args_line("stdin JSON 必须是一个对象 {…}")},
      {.args = {"route", "create"},
       .stdin_text = "{",
       .exit_code = 2,
       .err_has = {R"("message":"stdin 不是合法 JSON: )"}},
      {.args = {"route", "create"},
       .stdin_text = "{} x",
       .exit_code = 2,
       .err_has = {R"("message":"stdin 不是合法 JSON: )"}},
      {.args = {"route", "create"},
       .stdin_text = "\xff{}",
       .exit_code = 6,
       .err_starts = R"({"error":{"kind":"internal","action":"internal","message":"读取 stdin 失败: )"},
      // As Windows editors save a file: one leading byte-order mark is no part of the body,
      // a second one is the body's own; UTF-16 is refused before anything is sent.
      {.args = {"route", "create"},
       .stdin_text = "\xEF\xBB\xBF{\"b\":\"东\"}\r\n",
       .replies = {Reply::json(200, created)},
       .seen = {{"POST", "/open/v1/strategy/routes", R"({"b":"东"})", kJson}},
       .out = created + "\n"},
      {.args = {"route", "create"},
       .stdin_text = "\xEF\xBB\xBF\xEF\xBB\xBF{}",
       .exit_code = 2,
       .err_has = {R"("message":"stdin 不是合法 JSON: )"}},
      {.args = {"route", "create"},
       .stdin_text = utf16_file(u"{\"b\":\"东\"}"),
       .exit_code = 2,
       .err_line = args_line("读取 stdin 失败: " + kUtf16Refused)},
      {.args = {"route", "create"},
       .stdin_text = utf16_file(u"{}", true),
       .exit_code = 2,
       .err_line = args_line("读取 stdin 失败: " + kUtf16Refused)},
      // The gate comes after the body is read and tested.
      {.args = {"route", "create"}, .stdin_text = "{}", .exit_code = 8, .err_starts = kReadOnly, .read_only = true},
      {.args = {"route", "create"},
       .stdin_text = "[]",
       .exit_code = 2,
       .err_line = args_line("stdin JSON 必须是一个对象 {…}"),
       .read_only = true},
      {.args = {"route", "create"},
       .stdin_text = "{}",
       .replies = {Reply::close()},
       .seen = {{"POST", "/open/v1/strategy/routes", "{}", kJson}},
       .exit_code = 7,
       .err_has = {write_lost("brx factor-routes list")}},
      // An answer whose body is cut off after sending may have landed too.
      {.args = {"route", "create"},
       .stdin_text = "{}",
       .replies = {Reply::cut_body(200, created, 4)},
       .seen = {{"POST", "/open/v1/strategy/routes", "{}", kJson}},
       .exit_code = 7,
       .err_has = {write_lost("brx factor-routes list")}},
      // A refusal is decoded, and a write is never repeated.
      {.args = {"route", "create"},
       .stdin_text = "{}",
       .replies = {Reply::json(503, R"({"title":"忙","errorCode":"BUSY"})")},
       .spare = {Reply::json(200, created)},
       .seen = {{"POST", "/open/v1/strategy/routes", "{}", kJson}},
       .exit_code = 5,
       .err_has = {R"("status":503)"}},
      {.args = {"route", "create"},
       .stdin_text = "{}",
       .replies = {Reply::json(200, R"({"code":"RC1"})")},
       .seen = {{"POST", "/open/v1/strategy/routes", "{}", kJson}},
       .exit_code = 6,
       .err_has = {R"("message":"响应 JSON 解析失败: missing field `routeCode`)"}},
  });
}

// problem create tests symbols only for dataset names spelled exactly. With stock, each symbol
// needs text on both sides of its first dot and no blanks: "1.SZ.X" splits into "1" and "SZ.X" and
// passes, while ".SZ" and "1." fail. With etf, a string or null symbols exits 2, and with future
// an array holding a number does. A body that passes goes out with its keys sorted. The reply
// counts as success only when data.code is non-blank. Otherwise the envelope's code and msg are
// reported with exit 6.
TEST(RouteProblem, ProblemCreate) {
  // A success envelope: code 0, empty msg, data.code P9. A later row with only data and no code or
  // msg also succeeds, so success is judged by data.code alone.
  const std::string ok = R"({"code":0,"msg":"","data":{"code":"P9"}})";
  // Every successful create prints this: the reply's data.code, untrimmed, under the name
  // problemCode.
  const std::string printed = R"({"problemCode":"P9"})"
                              "\n";
  // Each create is a POST to the same target with the JSON content type; only the body differs
  // from row to row.
  const auto sent = [](const std::string& body) { return Seen{"POST", "/open/v1/strategy/problems", body, kJson}; };
  // The invalid symbols fill the gap between prefix and tail as a JSON array, in input order with
  // repeats kept. Inside the JSON error line that array is escaped once more, hence the
  // backslash-escaped quotes in the expectations, e.g. [\"600000\"] for the one symbol lacking a
  // suffix.
  const std::string suffix_prefix = "symbols 必须包含市场后缀（如 000001.SZ）；无效值: ";
  const std::string suffix_tail = "。可先用 `brx symbols --keyword <代码>` 查询标准 symbol";
  // Builds the whole expected stderr line for a given array text, so err_has checks the full
  // message, tail included.
  const auto suffix = [&](const std::string& list) { return args_line(suffix_prefix + list + suffix_tail); };
  // Reported for a string, for null and for an array holding a number. In the array case it wins
  // even over invalid texts that come before the number.
  const std::string not_strings = args_line("symbols 必须是字符串数组");
  run_rows({
      {.args = {"problem", "create"},
       .stdin_text = R"({"dataset":"stock","symbols":["000001.SZ","600000"]})",
       .exit_code = 2,
       .err_has = {suffix(R"([\"600000\"])")}},
      // Only the first dot counts; blanks around a symbol make it invalid; repeats are kept.
      {.args = {"problem", "create"},
       .stdin_text = R"({"dataset":"stock","symbols":[" 1.SZ",".SZ","1.","1.SZ.X","1.SZ","bad","bad","1.SZ)"
                     "\u3000\"]}",
       .exit_code = 2,
       .err_has = {suffix(R"([\" 1.SZ\",\".SZ\",\"1.\",\"bad\",\"bad\",\"1.SZ)"
                          "\u3000"
                          R"(\"])")}},
      {.args = {"problem", "create"},
       .stdin_text = R"({"dataset":"etf","symbols":"000001.SZ"})",
       .exit_code = 2,
       .err_has = {not_strings}},
      {.args = {"problem", "create"},
       .stdin_text = R"({"dataset":"etf","symbols":null})",
       .exit_code = 2,
       .err_has = {not_strings}},
      // A number stops the test before the invalid texts are reported.
      {.args = {"problem", "create"},
       .stdin_text = R"({"dataset":"future","symbols":["bad",1,"bad2"]})",
       .exit_code = 2,
       .err_has = {not_strings}},
      // Other datasets (case and blanks count) are sent unchanged, whatever symbols hold.
      {.args = {"problem", "create"},
       .stdin_text = R"({"symbols":["600000",1],"dataset":"STOCK"})",
       .replies = {Reply::json(200, ok)},
       .seen = {sent(R"({"dataset":"STOCK","symbols":["600000",1]})")},
       .out = printed},
      {.args = {"problem", "create"},
       .stdin_text = R"({"dataset":" etf","symbols":"x"})",
       .replies = {Reply::json(200, ok)},
       .seen = {sent(R"({"dataset":" etf","symbols":"x"})")},
       .out = printed},
      {.args = {"problem", "create"},
       .stdin_text = R"({"dataset":"etf","name":"无 symbols"})",
       .replies = {Reply::json(200, ok)},
       .seen = {sent(R"({"dataset":"etf","name":"无 symbols"})")},
       .out = printed},
      {.args = {"problem", "create"},
       .stdin_text = R"({"symbols":["000001.SZ","1.SZ.X"],"dataset":"stock","freq":"1d"})",
       .replies = {Reply::json(200, R"({"data":{"code":" P9 "}})")},
       .seen = {sent(R"({"dataset":"stock","freq":"1d","symbols":["000001.SZ","1.SZ.X"]})")},
       .out = R"({"problemCode":" P9 "})"
              "\n"},
      // Tests run before the gate.
      {.args = {"problem", "create"},
       .stdin_text = R"({"dataset":"stock","symbols":["000001.SZ"]})",
       .exit_code = 8,
       .err_starts = kReadOnly,
       .read_only = true},
      {.args = {"problem", "create"},
       .stdin_text = R"({"dataset":"stock","symbols":["x"]})",
       .exit_code = 2,
       .err_has = {suffix(R"([\"x\"])")},
       .read_only = true},
      {.args = {"problem", "create"},
       .exit_code = 2,
       .err_line = args_line("stdin 为空：创建类命令需从 stdin 传入一份 JSON body"),
       .read_only = true},
      // A 2xx answer that is not a success.
      {.args = {"problem", "create"},
       .stdin_text = "{}",
       .replies = {Reply::json(200, R"({"code":0,"msg":"","data":{"code":"  "}})")},
       .seen = {sent("{}")},
       .exit_code = 6,
       .err_line = internal_line("研究后端返回非成功包 (code=0): 无 msg")},
      {.args = {"problem", "create"},
       .stdin_text = "{}",
       .replies = {Reply::json(200, R"({"code":40001,"msg":"名称重复","data":null})")},
       .seen = {sent("{}")},
       .exit_code = 6,
       .err_line = internal_line("研究后端返回非成功包 (code=40001): 名称重复")},
      {.args = {"problem", "create"},
       .stdin_text = "{}",
       .replies = {Reply::json(200, R"({"code":0,"msg":"created"})")},
       .seen = {sent("{}")},
       .exit_code = 6,
       .err_line = internal_line("研究后端返回非成功包 (code=0): created")},
      {.args = {"problem", "create"},
       .stdin_text = "{}",
       .replies = {Reply::json(200, "[")},
       .seen = {sent("{}")},
       .exit_code = 6,
       .err_has = {R"("message":"响应 JSON 解析失败: )"}},
      {.args = {"problem", "create"},
       .stdin_text = "{}",
       .replies = {Reply::close()},
       .seen = {sent("{}")},
       .exit_code = 7,
       .err_has = {write_lost("brx problem list")}},
  });
}

// problem meta fills each of its five list members with [] when missing, drops a null code_gen,
// keeps unknown members and sorts keys at every level. problem list adds items: [] when absent.
// Its query holds only the flags given, in the order q, dataset, freq, source, problem_type, with
// empty values kept and UTF-8, spaces and & percent-encoded. problem get sends its code as one
// encoded path segment and refuses a blank one with exit 2. It retries a read after a lost
// connection, even under the read-only gate, and turns a 404 envelope's msg into an exit 2 error.
TEST(RouteProblem, ProblemReads) {
  // meta's output for data {}: the five lists appear empty, sorted by key, and nothing else is
  // added.
  const std::string meta_empty =
      R"({"dataset_options":[],"default_time_segments":[],"freq_options":[],"problem_types":[],"required_segments":[]})"
      "\n";
  run_rows({
      {.args = {"problem", "meta"},
       .replies = {Reply::json(200, envelope("{}"))},
       .seen = {{"GET", "/open/v1/research/problems/meta", ""}},
       .out = meta_empty},
      {.args = {"problem", "meta"},
       .replies = {Reply::json(200, envelope(R"({"code_gen":null,"required_segments":["train"]})"))},
       .seen = {{"GET", "/open/v1/research/problems/meta", ""}},
       .out = R"({"dataset_options":[],"default_time_segments":[],"freq_options":[],"problem_types":[],)"
              R"("required_segments":["train"]})"
              "\n"},
      {.args = {"problem", "meta"},
       .replies = {Reply::json(200, envelope(R"({"max_time_segment_date":"2025-01-01","code_gen":{"z":1,"a":2},)"
                                             R"("dataset_options":[{"value":"stock","label":"股票"}]})"))},
       .seen = {{"GET", "/open/v1/research/problems/meta", ""}},
       .out = R"({"code_gen":{"a":2,"z":1},"dataset_options":[{"label":"股票","value":"stock"}],)"
              R"("default_time_segments":[],"freq_options":[],"max_time_segment_date":"2025-01-01",)"
              R"("problem_types":[],"required_segments":[]})"
              "\n"},
      {.args = {"problem", "list"},
       .replies = {Reply::json(200, envelope(R"({"total":0})"))},
       .seen = {{"GET", "/open/v1/research/problems", ""}},
       .out = R"({"items":[],"total":0})"
              "\n"},
      {.args = {"problem", "list", "--type", "alpha"},
       .replies = {Reply::json(200, envelope(R"({"items":[)" + kProblemJson + R"(],"total":1})"))},
       .seen = {{"GET", "/open/v1/research/problems?problem_type=alpha", ""}},
       .out = R"({"items":[)" + kProblemPrinted +
              R"(],"total":1})"
              "\n"},
      // Pairs in the fixed order whatever the order typed; empty values sent, values encoded.
      {.args = {"problem", "list", "--type", "t", "--source", "", "--freq", "1d", "--dataset", "a&b", "--q", "动 量"},
       .replies = {Reply::json(200, envelope(R"({"total":0})"))},
       .seen = {{"GET",
                 "/open/v1/research/problems?q=%E5%8A%A8%20%E9%87%8F&dataset=a%26b&freq=1d&source=&problem_type=t",
                 ""}},
       .out = R"({"items":[],"total":0})"
              "\n"},
      {.args = {"problem", "get", "P1"},
       .replies = {Reply::json(200, envelope(kProblemJson))},
       .seen = {{"GET", "/open/v1/research/problems/P1", ""}},
       .out = kProblemPrinted + "\n"},
      // Present optional members print; the code goes into the path as one segment, untrimmed.
      {.args = {"problem", "get", " a/b?c "},
       .replies = {Reply::json(200,
                               envelope(R"({"code":"a/b?c","dataset":"d","description":"","editable":false,)"
                                        R"("freq":"f","name":"n","source":"s","problem_type":"p","type_label":"l",)"
                                        R"("domains":["x"],"time_segments":[{"sdt":"1","name":"train","edt":"2"}]})"))},
       .seen = {{"GET", "/open/v1/research/problems/%20a%2Fb%3Fc%20", ""}},
       .out = R"({"code":"a/b?c","dataset":"d","description":"","domains":["x"],"editable":false,"freq":"f",)"
              R"("name":"n","source":"s","symbols":[],"problem_type":"p","type_label":"l",)"
              R"("time_segments":[{"edt":"2","name":"train","sdt":"1"}]})"
              "\n"},
      {.args = {"problem", "get", " \u3000"}, .exit_code = 2, .err_line = args_line("code 不得为空")},
      // A read is attempted again after a lost connection; reads are not gated.
      {.args = {"problem", "get", "P1"},
       .replies = {Reply::close(), Reply::json(200, envelope(kProblemJson))},
       .seen = {{"GET", "/open/v1/research/problems/P1", ""}, {"GET", "/open/v1/research/problems/P1", ""}},
       .out = kProblemPrinted + "\n",
       .read_only = true},
      {.args = {"problem", "get", "NOPE"},
       .replies = {Reply::json(404, R"({"code":40401,"msg":"问题不存在"})")},
       .seen = {{"GET", "/open/v1/research/problems/NOPE", ""}},
       .exit_code = 2,
       .err_has = {R"("message":"问题不存在")"}},
  });
}

// problem delete trims the code only to test that it is not blank. The target and the output keep
// the code as typed, e.g. " P1 " goes out as %20P1%20. The blank test comes before the read-only
// gate, which exits 8. data must be null: {} or true exits 6 with the decoder's message, and a
// non-zero envelope code exits 7 with its msg. A lost connection or a 503 is not retried, and the
// spare reply is left unused.
TEST(RouteProblem, ProblemDelete) {
  // A DELETE carries no body and, unlike the create rows, no content type.
  const auto sent = [](const std::string& target) { return Seen{"DELETE", target, ""}; };
  run_rows({
      // The code is tested trimmed, sent and printed as typed.
      {.args = {"problem", "delete", " P1 "},
       .replies = {Reply::json(200, envelope("null"))},
       .seen = {sent("/open/v1/research/problems/%20P1%20")},
       .out = R"({"code":" P1 ","deleted":true})"
              "\n"},
      {.args = {"--pretty", "problem", "delete", "P1"},
       .replies = {Reply::json(200, R"({"code":0,"data":null})")},
       .seen = {sent("/open/v1/research/problems/P1")},
       .out = "{\n  \"code\": \"P1\",\n  \"deleted\": true\n}\n"},
      // Anything but null is not a deletion this command understands.
      {.args = {"problem", "delete", "P1"},
       .replies = {Reply::json(200, envelope("{}"))},
       .seen = {sent("/open/v1/research/problems/P1")},
       .exit_code = 6,
       .err_line = internal_line("研究信封 data 解析失败: invalid type: map, expected unit")},
      {.args = {"problem", "delete", "P1"},
       .replies = {Reply::json(200, envelope("true"))},
       .seen = {sent("/open/v1/research/problems/P1")},
       .exit_code = 6,
       .err_line = internal_line("研究信封 data 解析失败: invalid type: boolean `true`, expected unit")},
      {.args = {"problem", "delete", "P1"},
       .replies = {Reply::json(200, R"({"code":40901,"msg":"被实验引用","data":null})")},
       .seen = {sent("/open/v1/research/problems/P1")},
       .exit_code = 7,
       .err_has = {R"("message":"被实验引用")"}},
      {.args = {"problem", "delete", "  "}, .exit_code = 2, .err_line = args_line("code 不得为空")},
      {.args = {"problem", "delete", ""}, .exit_code = 2, .err_line = args_line("code 不得为空"), .read_only = true},
      {.args = {"problem", "delete", "P1"}, .exit_code = 8, .err_starts = kReadOnly, .read_only = true},
      // A path value of "." or ".." would name the list itself, so it is never sent.
      {.args = {"problem", "delete", ".."}, .exit_code = 2, .err_has = {R"("kind":"args")"}},
      {.args = {"problem", "delete", "P1"},
       .replies = {Reply::close()},
       .spare = {Reply::json(200, envelope("null"))},
       .seen = {sent("/open/v1/research/problems/P1")},
       .exit_code = 7,
       .err_has = {write_lost("brx problem get <code>")}},
      {.args = {"problem", "delete", "P1"},
       .replies = {Reply::json(503, "{}")},
       .spare = {Reply::json(200, envelope("null"))},
       .seen = {sent("/open/v1/research/problems/P1")},
       .exit_code = 5,
       .err_has = {R"("status":503)"}},
  });
}

// A deletion answered without telling whether it happened is checked, never sent again.
TEST(RouteProblem, AProblemDeleteWhoseAnswerCannotTellIsChecked) {
  // seen lists a single DELETE. The reply passed is the same null envelope a normal delete gets,
  // and the hint is the one a lost delete names.
  run_rows(write_answered_unknown(
      {.args = {"problem", "delete", "P1"}, .seen = {{"DELETE", "/open/v1/research/problems/P1", ""}}},
      Reply::json(200, envelope("null")), "brx problem get <code>"));
}

}  // namespace
