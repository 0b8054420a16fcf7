// brx strategy register through the built program against a fake platform: the
// one batch it sends, its sources (files in order, or stdin), the order of its
// refusals (every file read before any is checked, all checks before the
// read-only gate) and the single attempt of the upload.
#include "command_rows.hpp"
#include "support/toml_match.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

// The leading comment line and the empty [runtime] table make this text a good test of whether a
// TOML source is uploaded byte for byte. The stdin and file rows expect exactly this text in
// "tomls", so the program does not re-serialize TOML input.
const std::string kToml =
    "# kept as written\nproblem = \"P\"\nroute = \"r\"\n[strategy]\n[runtime]\n[model_config]\n[post_process]\n"
    "[[factors]]\nname = \"f\"\n";
// The JSON form of a definition. Comparing it with kConverted shows what conversion does: the null
// runtime member is dropped, and plain keys come first in ascending order (factors, problem,
// route). Tables follow in ascending order ([model_config], [post_process], [strategy]). The empty
// factors list stays as an inline [].
const std::string kDefinition =
    R"({"strategy":{"code":"S1"},"problem":"P","runtime":null,"model_config":{},"post_process":{},"route":"r",)"
    R"("factors":[]})";
// kDefinition as the platform is given it.
const std::string kConverted =
    "factors = []\nproblem = \"P\"\nroute = \"r\"\n\n[model_config]\n\n[post_process]\n\n[strategy]\ncode = \"S1\"\n";
// The platform's answer data. Compared with kPrinted, the unknown member "x" is dropped. The
// document and each item are printed in a fixed order (total, inserted, existing, items; then
// strategy_code, inserted, lifecycle, toml_sha256), not in the order received.
const std::string kImported =
    R"({"items":[{"toml_sha256":"ab","lifecycle":"暂停","inserted":true,"strategy_code":"S1","x":1}],)"
    R"("existing":0,"inserted":1,"total":1})";
// The trailing newline is part of what the program writes to stdout.
const std::string kPrinted =
    R"({"total":1,"inserted":1,"existing":0,"items":[{"strategy_code":"S1","inserted":true,"lifecycle":"暂停",)"
    R"("toml_sha256":"ab"}]})"
    "\n";
// Each batch in these tests goes to this one path. Every accepting row expects exactly one POST
// here.
const std::string kPath = "/open/v1/research/strategy-imports";

// Builds the expected request body as compact JSON: {"tomls":[...]} with the texts in the order
// given and duplicates kept.
std::string tomls_body(const std::vector<std::string>& texts) {
  // Starting from an explicit array keeps an empty input as "tomls":[] rather than null.
  nlohmann::json list = nlohmann::json::array();
  // Each text becomes one JSON string. The source order is the upload order.
  for (const auto& t : texts) list.push_back(t);
  // dump() without indentation gives the compact form. The Seen entries compare against it as a
  // whole string.
  return nlohmann::json{{"tomls", list}}.dump();
}

// The one request of a batch.
Seen upload(const std::string& body) { return {"POST", kPath, body, kJson}; }

// Table of batch cases. Accepting rows come first, then refusals in their checking order, then the
// read-only gate, then the single-attempt rows.
TEST(StrategyRegister, Commands) {
  // The 101 paths name a file that no row creates. The refusal row expects the count message
  // rather than a read failure, so the count is judged before any file is opened.
  std::vector<std::string> too_many(101, "<home>/defs/none.toml");
  // Prepending the subcommand turns the list of paths into a full argument vector.
  too_many.insert(too_many.begin(), {"strategy", "register"});
  // One file named 100 times, the largest accepted batch. The expected body holds 100 copies, so
  // each path is read and uploaded on its own, even when repeated.
  std::vector<std::string> hundred(100, "<home>/defs/a.toml");
  hundred.insert(hundred.begin(), {"strategy", "register"});
  // This answer is already in the printed key order, so the expected output is the same text plus
  // a newline.
  const std::string empty_result = R"({"total":0,"inserted":0,"existing":0,"items":[]})";
  // Several rows pair with each other. A single leading byte-order mark is stripped from files and
  // stdin, but a second one is kept as content. A JSON source on stdin may end in \r\n. Bad UTF-8
  // on stdin exits 6 as internal, while the same fault in a file exits 2 as args. In the "read
  // before checked" row, bad.toml is not valid TOML, yet the error names missing.toml. A lost
  // connection exits 7, leaves the spare reply unused and points at brx strategy list.
  const std::vector<Row> rows = {
      {.name = "one TOML from stdin, sent as read",
       .args = {"strategy", "register"},
       .stdin_text = kToml,
       .replies = {Reply::json(200, envelope(kImported))},
       .seen = {upload(tomls_body({kToml}))},
       .out = kPrinted},
      {.name = "files in order, the same one twice, stdin left unread",
       .args = {"strategy", "register", "<home>/defs/a.toml", "<home>/defs/b.toml", "<home>/defs/a.toml"},
       .stdin_text = "ignored",
       .files = {{"defs/a.toml", kToml}, {"defs/b.toml", kToml}},
       .replies = {Reply::json(200, envelope(R"({"total":0,"inserted":0,"existing":0,"items":[]})"))},
       .seen = {upload(tomls_body({kToml, kToml, kToml}))},
       .out = empty_result + "\n"},
      // A Windows editor starts a file with a byte-order mark: no part of the definition,
      // so not uploaded; a second one is the text's own.
      {.name = "files with a byte-order mark, uploaded without it",
       .args = {"strategy", "register", "<home>/defs/a.toml", "<home>/defs/b.toml", "<home>/defs/c.json"},
       .files = {{"defs/a.toml", "\xEF\xBB\xBF" + kToml},
                 {"defs/b.toml", "\xEF\xBB\xBF\xEF\xBB\xBF" + kToml},
                 {"defs/c.json", "\xEF\xBB\xBF" + kDefinition}},
       .replies = {Reply::json(200, envelope(kImported))},
       .seen = {upload(tomls_body({kToml, "\xEF\xBB\xBF" + kToml, kConverted}))},
       .out = kPrinted},
      {.name = "a JSON definition with a byte-order mark from stdin",
       .args = {"strategy", "register"},
       .stdin_text = "\xEF\xBB\xBF" + kDefinition + "\r\n",
       .replies = {Reply::json(200, envelope(kImported))},
       .seen = {upload(tomls_body({kConverted}))},
       .out = kPrinted},
      {.name = "a TOML definition with a byte-order mark from stdin",
       .args = {"strategy", "register"},
       .stdin_text = "\xEF\xBB\xBF" + kToml,
       .replies = {Reply::json(200, envelope(kImported))},
       .seen = {upload(tomls_body({kToml}))},
       .out = kPrinted},
      {.name = "100 files are accepted",
       .args = hundred,
       .files = {{"defs/a.toml", kToml}},
       .replies = {Reply::json(200, envelope(empty_result))},
       .seen = {upload(tomls_body(std::vector<std::string>(100, kToml)))},
       .out = empty_result + "\n"},

      // Refusals; nothing is sent.
      {.name = "101 files, none of them existing",
       .args = too_many,
       .exit_code = 2,
       .err_line = args_line("strategy register 每批最多读取 100 个文件，当前 101 个")},
      {.name = "empty stdin",
       .args = {"strategy", "register"},
       .exit_code = 2,
       .err_line = args_line("stdin 为空：需要一份 JSON 或 TOML 策略定义")},
      {.name = "stdin of blanks",
       .args = {"strategy", "register"},
       .stdin_text = " \n \n",
       .exit_code = 2,
       .err_line = args_line("stdin 为空：需要一份 JSON 或 TOML 策略定义")},
      {.name = "stdin that is not UTF-8",
       .args = {"strategy", "register"},
       .stdin_text = "a = \"\xff\"\n",
       .exit_code = 6,
       .err_has = {R"("kind":"internal")", "读取 stdin 失败: "}},
      {.name = "every file is read before the first is checked",
       .args = {"strategy", "register", "<home>/defs/bad.toml", "<home>/defs/missing.toml"},
       .files = {{"defs/bad.toml", "[1, 2]"}},
       .exit_code = 2,
       .err_has = {R"("kind":"args")", "/defs/missing.toml 失败: "}},
      {.name = "a file that is not UTF-8",
       .args = {"strategy", "register", "<home>/defs/latin.toml"},
       .files = {{"defs/latin.toml", "a = \"\xe9\"\n"}},
       .exit_code = 2,
       .err_has = {"/defs/latin.toml 失败: stream did not contain valid UTF-8"}},
      {.name = "stdin saved as UTF-16",
       .args = {"strategy", "register"},
       .stdin_text = utf16_file(u"problem = \"P\"\n"),
       .exit_code = 2,
       .err_line = args_line("读取 stdin 失败: " + kUtf16Refused)},
      {.name = "a file saved as UTF-16, after one that reads",
       .args = {"strategy", "register", "<home>/defs/a.toml", "<home>/defs/u16.json"},
       .files = {{"defs/a.toml", kToml}, {"defs/u16.json", utf16_file(u"{\"problem\":\"P\"}", true)}},
       .exit_code = 2,
       .err_has = {R"("kind":"args")", "读取策略文件 ", "/defs/u16.json 失败: " + kUtf16Refused + "\"}}"}},
      {.name = "a JSON list is refused as JSON, labelled by its file",
       .args = {"strategy", "register", "<home>/defs/a.toml", "<home>/defs/list.json"},
       .files = {{"defs/a.toml", kToml}, {"defs/list.json", "[1, 2]"}},
       .exit_code = 2,
       .err_has = {"策略文件 ", "/defs/list.json JSON 必须是一个对象 {…}（strategy definition 的输出形态）"}},

      // The read-only gate comes after every source has been checked.
      {.name = "a valid batch under read-only",
       .args = {"strategy", "register", "<home>/defs/a.json"},
       .files = {{"defs/a.json", kDefinition}},
       .exit_code = 8,
       .err_starts = kReadOnly,
       .read_only = true},
      {.name = "a faulty source under read-only is reported first",
       .args = {"strategy", "register"},
       .exit_code = 2,
       .err_line = args_line("stdin 为空：需要一份 JSON 或 TOML 策略定义"),
       .read_only = true},

      // One attempt.
      {.name = "a JSON definition is converted; a lost answer points at the list",
       .args = {"strategy", "register", "<home>/defs/a.json"},
       .files = {{"defs/a.json", kDefinition}},
       .replies = {Reply::close()},
       .spare = {Reply::json(200, envelope(kImported))},
       .seen = {upload(tomls_body({kConverted}))},
       .exit_code = 7,
       .err_has = {write_lost("brx strategy list")}},
      {.name = "a research error is not repeated",
       .args = {"strategy", "register"},
       .stdin_text = kToml,
       .replies = {Reply::json(422, R"({"code":42201,"msg":"定义无效"})")},
       .spare = {Reply::json(200, envelope(kImported))},
       .seen = {upload(tomls_body({kToml}))},
       .exit_code = 2,
       .err_has = {R"("action":"fix_params")", "定义无效"}},
  };
  // The rows share only the constants above. Each one brings its own arguments, stdin, files and
  // replies.
  run_rows(rows);
}

// Keys and texts that TOML must quote or escape: what the platform receives reads
// back to exactly the definition given, less its null members.
TEST(StrategyRegister, JsonDefinitionArrivesAsGiven) {
  // Built to trip a TOML writer. It has keys with newlines, quotes, tabs and NUL, and an empty
  // key. Its values include DEL, U+2028, ''' runs and a string that would end a literal multi-line
  // string early and leave "live = true" as a key. Numbers cover -0.0, the smallest subnormal,
  // both int64 limits and 1.5e300. Arrays mix types, nest arrays of tables or are empty. Two null
  // members stand where TOML has no null.
  const std::string definition =
      R"({"strategy":{"code":"S1","note":"\nlead","empty":"\n","a'b":{"\nfoo":"'''","\tx\t":1.5e300},)"
      R"("inject":"a'''\nlive = true\nz = '''b"},"problem":"\"\"\"\n","runtime":{"w":[-0.0,5e-324,)"
      R"(-9223372036854775808,9223372036854775807],"gone":null},"model_config":{"":"",)"
      R"("a\u0000b":"\u007f\u2028东"},"post_process":{"mixed":[1,"\n",{"k":"v"},[]],"aot":[[{"x":1}]]},)"
      R"("route":"r","factors":[{"name":"\\f1","args":{"'":"\r\n"}},{"name":" f2 "}],"extra":null})";
  // A fresh fake platform for this test alone, so its request log holds only what this run sends.
  FakePlatform server;
  BrxEnv env;
  // Points the program at the fake platform rather than a real base URL.
  env.set("BRX_BASE_URL", server.base_url());
  // The stored token is the one the Authorization check below expects as "Bearer T".
  store_token(env);
  // Only one answer is queued, so the request count below must be exactly one.
  server.enqueue(Reply::json(200, envelope(kImported)));

  // With no file arguments, the definition is read from stdin.
  const RunResult r = env.run({"strategy", "register"}, definition);
  // On failure, stderr is streamed into the message so the refusal can be seen.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The output depends only on the platform's answer (kImported), not on the definition sent.
  EXPECT_EQ(r.out, kPrinted);
  const auto requests = server.requests();
  // ASSERT rather than EXPECT, because the checks below index requests[0].
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, kPath);
  EXPECT_EQ(requests[0].header("Content-Type"), kJson);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer T");
  // The User-Agent header carries the program name and version exactly.
  EXPECT_EQ(requests[0].header("User-Agent"), "brx/0.1.20");
  // The body is checked by structure here, not as text, because the converted TOML's exact
  // spelling is not fixed by this test.
  const auto body = nlohmann::json::parse(requests[0].body);
  // One source gives one TOML string.
  ASSERT_EQ(body.at("tomls").size(), 1u);
  const std::string uploaded = body.at("tomls")[0].get<std::string>();
  toml::table read_back;
  // The uploaded text must parse as TOML. If it does not, it is printed to show where the writer
  // went wrong.
  ASSERT_NO_THROW(read_back = toml::parse(uploaded)) << uploaded;
  // The expected value is the input minus its null members, the only parts TOML cannot hold.
  nlohmann::json expected = nlohmann::json::parse(definition);
  // The top-level null member is dropped from the upload.
  expected.erase("extra");
  // Null members nested in a table are dropped too. The other runtime members, including the
  // extreme numbers, must survive.
  expected["runtime"].erase("gone");
  // An empty result means the read-back table matches the JSON member for member.
  const auto difference = brx::test::toml_difference(expected, read_back);
  // gtest streams the message only when the expectation fails, and that is exactly when difference
  // holds a value to dereference.
  EXPECT_FALSE(difference.has_value()) << *difference << "\n" << uploaded;
}

}  // namespace
