/*
 * Exercises the command-line input checks: dates, memos, fcRunId lists, gift codes, paging bounds,
 * non-empty strings, the JSON object read from stdin, and whether a route code appears in the
 * platform's route list. Each check returns a Status or Result. The helpers outcome and
 * stdin_outcome flatten it to one string: "ok", the Args message, or a fallback text. That lets
 * each table row compare against a single expected line. The route test drives a fake platform and
 * a fake clock, so a retry shows up as a recorded sleep rather than a real wait.
 */
#include "cli/validators.hpp"
#include "error/error_report.hpp"
#include "json/writer.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace brx;

// Args errors give their bare message so the tables can quote exactly what the user sees; any
// other error kind falls back to display_text, which is how the ReadOnly refusal in the route test
// would print.
std::string outcome(const Status& s) {
  if (s) return "ok";
  if (const auto* a = s.error().get<err::Args>()) return a->message;
  return display_text(s.error());
}

TEST(Validators, Dates) {
  // Leap days follow the Gregorian rule: 2024 and 2000 (divisible by 400) accept Feb 29, 2023 and
  // 1900 (divisible by 100 but not 400) do not, and year 0000 counts as divisible by 400. Shape
  // errors (one-digit month, slashes, no dashes, full-width digits) get a different message from
  // calendar errors.
  const std::pair<const char*, const char*> cases[] = {
      {"2024-02-29", "ok"},
      {"2000-02-29", "ok"},
      {"0000-02-29", "ok"},
      {"2023-02-29", "非法日期: 2023-02-29"},
      {"1900-02-29", "非法日期: 1900-02-29"},
      {"2024-13-01", "非法日期: 2024-13-01"},
      {"2024-00-10", "非法日期: 2024-00-10"},
      {"2024-01-00", "非法日期: 2024-01-00"},
      {"2024-04-31", "非法日期: 2024-04-31"},
      {"2024-2-29", "日期必须为 yyyy-MM-dd: 2024-2-29"},
      {"2024/02/29", "日期必须为 yyyy-MM-dd: 2024/02/29"},
      {"20240229", "日期必须为 yyyy-MM-dd: 20240229"},
      {"２０２４-０２-２９", "日期必须为 yyyy-MM-dd: ２０２４-０２-２９"},
  };
  // The input is streamed into the failure output so a broken row names its own case.
  for (const auto& [in, want] : cases) EXPECT_EQ(outcome(cli::validate_date(in)), want) << in;
}

TEST(Validators, Memo) {
  std::string han;
  // Each copy of this character is three UTF-8 bytes, so the memo is 30000 bytes but 10000
  // characters, showing that the limit counts code points, not bytes.
  for (int i = 0; i < 10000; ++i) han += "笔";
  // At exactly the limit the memo comes back unchanged.
  EXPECT_EQ(*cli::normalize_memo(han, "empty"), han);
  // One more character makes 10001, and the Args message quotes both the limit and the current
  // count.
  auto too_long = cli::normalize_memo(han + "记", "empty");
  EXPECT_EQ(too_long.error().get<err::Args>()->message,
            "memo 最多 10000 个字符（按 Unicode 字符计，非字节），当前 10001 个");
  // Input made only of whitespace, including the ideographic space U+3000, trims to nothing and
  // fails with the caller's second argument as the message, so each command supplies its own
  // wording.
  EXPECT_EQ(cli::normalize_memo(" \n\t\u3000 ", "给个笔记").error().get<err::Args>()->message, "给个笔记");
  // Trimming also removes U+00A0 and the trailing newline, while the inner space survives.
  EXPECT_EQ(*cli::normalize_memo("\u00a0 hi there\n", "e"), "hi there");
}

TEST(Validators, RunIdsGiftCodesPaging) {
  // All 100 ids are the same "x" and still pass, so duplicates are not refused; 100 is the
  // inclusive upper bound.
  std::vector<std::string> ids(100, "x");
  EXPECT_EQ(outcome(cli::validate_fc_run_ids(ids)), "ok");
  ids.push_back("x");
  EXPECT_EQ(outcome(cli::validate_fc_run_ids(ids)), "一次最多 100 个 fcRunId");
  // An empty list and a list holding an entry that trims to nothing fail with different messages;
  // two spaces count as empty.
  EXPECT_EQ(outcome(cli::validate_fc_run_ids({})), "至少给一个 fcRunId");
  EXPECT_EQ(outcome(cli::validate_fc_run_ids({"a", "  "})), "fcRunId 不得为空字符串");

  // A gift code must be exactly 32 lowercase hex characters; uppercase hex is refused even though
  // it is valid hex.
  EXPECT_EQ(outcome(cli::validate_gift_code("0123456789abcdef0123456789abcdef")), "ok");
  EXPECT_EQ(outcome(cli::validate_gift_code("0123456789ABCDEF0123456789ABCDEF")),
            "gift_code 必须是 32 位小写十六进制串，当前: \"0123456789ABCDEF0123456789ABCDEF\"");
  EXPECT_EQ(outcome(cli::validate_gift_code("a\"b\\\t中")),
            "gift_code 必须是 32 位小写十六进制串，当前: \"a\\\"b\\\\\\t中\"");
  // Length is exact: 31 and 33 lowercase letters both fail.
  EXPECT_NE(outcome(cli::validate_gift_code(std::string(31, 'a'))), "ok");
  EXPECT_NE(outcome(cli::validate_gift_code(std::string(33, 'a'))), "ok");

  // page is checked before size: page 0 with the out-of-range size 500 reports only the page.
  EXPECT_EQ(outcome(cli::validate_page_and_size(0, 500)), "page 必须 >= 1");
  // size accepts 1 through 200 inclusive; 0 and 201 fail, 200 passes.
  EXPECT_EQ(outcome(cli::validate_page_and_size(1, 0)), "size 必须在 1..=200");
  EXPECT_EQ(outcome(cli::validate_page_and_size(1, 201)), "size 必须在 1..=200");
  EXPECT_EQ(outcome(cli::validate_page_and_size(1, 200)), "ok");
  // This variant takes its upper bound as the third argument: 1000 with bound 1000 passes, 1001
  // fails.
  EXPECT_EQ(outcome(cli::validate_page_and_page_size(1, 1000, 1000)), "ok");
  EXPECT_EQ(outcome(cli::validate_page_and_page_size(1, 1001, 1000)), "page-size 必须在 1..=1000");
  // require_non_empty trims Unicode whitespace such as U+3000, but the zero-width space U+200B is
  // not whitespace and so counts as content.
  EXPECT_EQ(outcome(cli::require_non_empty(" \u3000", "code")), "code 不得为空");
  EXPECT_EQ(outcome(cli::require_non_empty("\u200b", "code")), "ok");
}

// Writes body to a scratch file and passes its handle to read_stdin_json_object in place of stdin.
// Success prints compact JSON with sorted keys; an Args error gives its message, and any other
// error is read as Internal.
std::string stdin_outcome(std::string_view body) {
  const brx::test::ScratchFile f(body);
  // A null handle means no scratch file could be made; returning a string keeps the failure
  // readable instead of handing null to the reader.
  if (f.get() == nullptr) return "no scratch file";
  auto r = cli::read_stdin_json_object(f.get());
  if (r) return json::to_compact(*r);
  if (auto* a = r.error().get<err::Args>()) return a->message;
  return "internal: " + r.error().get<err::Internal>()->message;
}

TEST(Validators, StdinJsonObject) {
  EXPECT_EQ(stdin_outcome("{}"), "{}");
  // Surrounding whitespace is allowed, and the keys come back sorted: {"b":1,"a":[2]} prints as
  // {"a":[2],"b":1}.
  EXPECT_EQ(stdin_outcome(" {\"b\":1,\"a\":[2]}\n"), R"({"a":[2],"b":1})");
  // Arrays and strings are valid JSON but are refused, because the body must be an object.
  EXPECT_EQ(stdin_outcome("[1]"), "stdin JSON 必须是一个对象 {…}");
  EXPECT_EQ(stdin_outcome("\"x\""), "stdin JSON 必须是一个对象 {…}");
  // Parse errors carry the parser's own text, with line and column, after a fixed prefix.
  EXPECT_EQ(stdin_outcome("{"), "stdin 不是合法 JSON: EOF while parsing an object at line 1 column 1");
  EXPECT_EQ(stdin_outcome("{} {}"), "stdin 不是合法 JSON: trailing characters at line 1 column 4");
  // Empty and whitespace-only input get their own message, telling the user a JSON body is
  // expected on stdin.
  EXPECT_EQ(stdin_outcome(""), "stdin 为空：创建类命令需从 stdin 传入一份 JSON body");
  EXPECT_EQ(stdin_outcome(" \n\t"), "stdin 为空：创建类命令需从 stdin 传入一份 JSON body");
  // Invalid UTF-8 is reported as a read failure of kind Internal, not as an Args error about the
  // user's JSON.
  EXPECT_EQ(stdin_outcome("{\"a\":\"\xff\"}"), "internal: 读取 stdin 失败: stream did not contain valid UTF-8");
}

}  // namespace

#include "support/fake_platform.hpp"
#include "support/test_env.hpp"
#include "unit/client/client_fixture.hpp"

namespace {

// ensure_route_exists lists the routes and matches the code exactly: a capital letter, a leading
// space and the empty string all miss.
TEST(Validators, RouteMustBeListed) {
  brx::test::TestEnv env;
  brx::test::FakePlatform server;
  brx::testclient::FakeClock clock;
  // The default reply lists one route whose first element is the code "momentum"; every request
  // that finds nothing queued gets it.
  server.set_default(brx::test::Reply::json(
      200, R"({"code":0,"data":{"items":[["momentum","动量","fc","k","e","w","m",[],"d",[],null,""]],"total":1}})"));
  auto c = brx::testclient::client_for(server);
  EXPECT_EQ(outcome(cli::ensure_route_exists(c, "momentum", clock.clock())), "ok");
  for (const char* other : {"Momentum", " momentum", ""}) {
    EXPECT_EQ(outcome(cli::ensure_route_exists(c, other, clock.clock())),
              "route 不存在: " + std::string(other) + "；请先用 `brx factor-routes list` 获取有效 code");
  }
  // One listing per call, four calls in all, so the route list is not cached between calls.
  EXPECT_EQ(server.request_count(), 4u);
  EXPECT_EQ(server.requests().front().target, "/open/v1/research/factor-routes");

  // A failing list is repeated as a read; read-only asks for nothing at all.
  server.enqueue(brx::test::Reply::json(503, "{}"));
  // The queued 503 answers first, so the listing fails once, one back-off sleep is recorded on the
  // fake clock, and the retry gets the default route list.
  EXPECT_EQ(outcome(cli::ensure_route_exists(c, "momentum", clock.clock())), "ok");
  EXPECT_EQ(clock.sleeps.size(), 1u);
  // The third argument makes the client read-only; ensure_route_exists then fails with ReadOnly,
  // and the unchanged request count shows nothing was sent.
  auto read_only = brx::testclient::client_for(server, "tok", true);
  const auto before = server.request_count();
  auto refused = cli::ensure_route_exists(read_only, "momentum", clock.clock());
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().is<err::ReadOnly>());
  EXPECT_EQ(server.request_count(), before);
}

}  // namespace
