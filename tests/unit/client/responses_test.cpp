/*
 * Checks how an HttpResponse becomes a value or a CliError. parse_retry_after and
 * retry_after_header turn Retry-After into milliseconds. research_error_from_response decodes
 * {code,msg} bodies and otherwise falls back to api_error_from_response, which reads
 * {title,errorCode} or a two-element array. decode_research, decode_problem_created and
 * decode_bare read three success forms. Each result is compared as describe's one-line text: kind,
 * status, code, message, read or write, and ra= with milliseconds or '-'.
 */
#include "client/responses.hpp"
#include "describe.hpp"
#include "json/writer.hpp"

#include <gtest/gtest.h>

namespace {

using namespace brx;
using namespace brx::client;
using brx::testclient::describe;

// A response whose body was read whole.
HttpResponse answer(std::uint16_t status, std::string body, std::vector<Header> headers = {}) {
  return HttpResponse{status, std::move(headers), std::move(body)};
}

// A response whose body read failed; status and headers still arrive, so decoders can use them
// without a body.
HttpResponse broken(std::uint16_t status, std::vector<Header> headers = {}) {
  return HttpResponse{status, std::move(headers), std::unexpected(std::string("connection reset"))};
}

TEST(RetryAfter, Values) {
  struct Case {
    std::string_view value;
    std::optional<std::uint64_t> ms;
  };
  // Only a plain non-negative whole number of seconds is accepted, with surrounding blanks and one
  // leading '+' allowed. Seconds times 1000 saturate: 18446744073709551 s gives
  // 18446744073709551000 ms, one more second is clamped to UINT64_MAX, and a seconds count beyond
  // uint64 itself is rejected. Dates, fractions, signs and trailing non-blank bytes give nullopt.
  const Case cases[] = {
      {"5", 5000},
      {"  5\t", 5000},
      {"+5", 5000},
      {"0", 0},
      {"18446744073709551", 18446744073709551000u},
      {"18446744073709552", UINT64_MAX},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"5.0", std::nullopt},
      {"-1", std::nullopt},
      {"++5", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"5\xC3\xA9", std::nullopt},
      {"5\x01", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_retry_after(c.value), c.ms) << c.value;
  // Only the first Retry-After header, matched regardless of case, is read: an unusable first
  // value gives nullopt despite a valid later one, and RETRY-AFTER 2 wins over a later 7.
  EXPECT_EQ(retry_after_header(answer(429, "", {{"Retry-After", "x"}, {"Retry-After", "2"}})), std::nullopt);
  EXPECT_EQ(retry_after_header(answer(429, "", {{"RETRY-AFTER", "2"}, {"Retry-After", "7"}})), 2000u);
}

struct ErrCase {
  std::uint16_t status;
  const char* body;
  const char* expected;
};

// A body counts as a research error only when "code" is an integer; a zero code or an empty msg
// still counts, with "HTTP <status>" as the message. Otherwise the gateway decoder runs, and
// without an errorCode its title is "HTTP <status>: " plus the body, or just "HTTP <status>" for
// an empty body. The bool marks a read (true) or a write.
TEST(ErrorBodies, ResearchDecoder) {
  const ErrCase cases[] = {
      {404, R"({"code":40401,"msg":"没有这个问题"})", "Research 404 40401 没有这个问题 read ra=-"},
      {500, R"({"code":0})", "Research 500 0 HTTP 500 read ra=-"},
      {409, R"({"code":-3,"msg":""})", "Research 409 -3 HTTP 409 read ra=-"},
      {404, R"({"msg":"no code"})", "Api 404 [] HTTP 404: {\"msg\":\"no code\"} ra=-"},
      {404, R"({"code":null,"msg":"x"})", "Api 404 [] HTTP 404: {\"code\":null,\"msg\":\"x\"} ra=-"},
      {502, "<html>bad gateway</html>", "Api 502 [] HTTP 502: <html>bad gateway</html> ra=-"},
      {429, R"({"title":"","errorCode":"RATE_LIMITED"})", "Api 429 [RATE_LIMITED] HTTP 429 ra=-"},
      {302, "", "Api 302 [] HTTP 302 ra=-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(research_error_from_response(answer(c.status, c.body), true)), c.expected) << c.body;
  }
  EXPECT_EQ(describe(research_error_from_response(answer(422, R"({"code":42201,"msg":"m"})", {{"Retry-After", "3"}}), false)),
            "Research 422 42201 m write ra=3000");
  // A failed body read skips the body decoders but keeps Retry-After: 1 s gives ra=1000.
  EXPECT_EQ(describe(research_error_from_response(broken(503, {{"Retry-After", "1"}}), true)), "Api 503 [] HTTP 503 ra=1000");
}

// Gateway errors come from an object with a non-empty errorCode, or an array of title then code;
// an empty title becomes "HTTP <status>" and extra fields are ignored. An empty errorCode, a
// one-element array or a research-shaped body fall back to the excerpt. A blank body is appended
// as it is.
TEST(ErrorBodies, GatewayDecoder) {
  const ErrCase cases[] = {
      {429, R"({"title":"","errorCode":"RATE_LIMITED"})", "Api 429 [RATE_LIMITED] HTTP 429 ra=-"},
      {403, R"({"title":"禁止","errorCode":"IP_NOT_ALLOWED","extra":1})", "Api 403 [IP_NOT_ALLOWED] 禁止 ra=-"},
      {400, R"(["t","BAD"])", "Api 400 [BAD] t ra=-"},
      {400, R"(["t"])", "Api 400 [] HTTP 400: [\"t\"] ra=-"},
      {500, R"({"title":"x","errorCode":""})", "Api 500 [] HTTP 500: {\"title\":\"x\",\"errorCode\":\"\"} ra=-"},
      {404, R"({"code":40401,"msg":"m"})", "Api 404 [] HTTP 404: {\"code\":40401,\"msg\":\"m\"} ra=-"},
      {502, "", "Api 502 [] HTTP 502 ra=-"},
      {503, " \n", "Api 503 [] HTTP 503:  \n ra=-"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(api_error_from_response(answer(c.status, c.body))), c.expected) << c.body;
  EXPECT_EQ(describe(api_error_from_response(broken(500))), "Api 500 [] HTTP 500 ra=-");
}

// 500 repetitions of two three-byte characters: the excerpt keeps the first 200 characters, 600
// bytes, so it never ends inside a character.
TEST(ErrorBodies, ExcerptCountsCharacters) {
  std::string body;
  for (int i = 0; i < 500; ++i) body += "文字";
  auto e = api_error_from_body(502, body, std::nullopt);
  const std::string& title = e.get<err::Api>()->title;
  EXPECT_EQ(title, "HTTP 502: " + body.substr(0, 200 * 3));
}

struct Gift {
  std::string code;
  std::uint32_t remaining = 0;
};
// Both fields are required, so a data object without remaining fails with a missing-field error.
BRX_RECORD(Gift, req("code", &Gift::code), req("remaining", &Gift::remaining))

TEST(FormA, EnvelopeAndData) {
  // Gives either the record printed briefly or the described error as one string.
  const auto outcome = [](HttpResponse r, bool is_read = true) {
    auto g = decode_research<Gift>(std::move(r), is_read);
    return g ? "Gift " + g->code + " " + std::to_string(g->remaining) : describe(g.error());
  };
  // Form A accepts any 2xx status; a missing code counts as 0 and msg is optional.
  EXPECT_EQ(outcome(answer(200, R"({"code":0,"msg":"ok","data":{"code":"G1","remaining":3}})")), "Gift G1 3");
  EXPECT_EQ(outcome(answer(201, R"({"data":{"code":"G1","remaining":3}})")), "Gift G1 3");
  // Envelope failures carry a position in the body, while record failures inside data do not,
  // which tells the two apart.
  EXPECT_EQ(outcome(answer(200, R"({"code":0,"msg":"ok"})")),
            "Internal 研究信封解析失败: missing field `data` at line 1 column 21");
  EXPECT_EQ(outcome(answer(200, "<html>")), "Internal 研究信封解析失败: expected value at line 1 column 1");
  EXPECT_EQ(outcome(answer(200, R"({"code":0,"data":null})")),
            "Internal 研究信封 data 解析失败: invalid type: null, expected struct Gift");
  EXPECT_EQ(outcome(answer(200, R"({"code":0,"data":{"code":"G1"}})")),
            "Internal 研究信封 data 解析失败: missing field `remaining`");
  // A non-zero code in a 200 answer is a Research error with status 200, and it keeps Retry-After;
  // an empty msg becomes "HTTP 200".
  EXPECT_EQ(outcome(answer(200, R"({"code":42901,"msg":"","data":{}})", {{"Retry-After", "3"}})),
            "Research 200 42901 HTTP 200 read ra=3000");
  EXPECT_EQ(outcome(answer(200, R"({"code":40001,"msg":"坏参数","data":null})"), false), "Research 200 40001 坏参数 write ra=-");
  // A failed body read on a success status is a Network error.
  EXPECT_EQ(outcome(broken(200)), "Network 读取响应失败: connection reset");
  EXPECT_EQ(outcome(answer(404, R"({"code":40401,"msg":"无"})")), "Research 404 40401 无 read ra=-");
  EXPECT_EQ(outcome(answer(302, "")), "Api 302 [] HTTP 302 ra=-");

  // decode_research_value keeps data as text with keys sorted and numbers as written: 1.0 stays
  // 1.0.
  auto raw = decode_research_value(answer(200, R"({"data":{"b":1.0,"a":[null]}})"), true);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->text(), R"({"a":[null],"b":1.0})");
}

// Form B returns data.code untrimmed when it has non-blank content. A blank or missing code,
// missing data or a non-zero envelope code give an Internal error naming the envelope code and its
// msg, or "无 msg" when there is none. Error statuses are decoded as writes.
TEST(FormB, ProblemCreation) {
  const auto outcome = [](HttpResponse r) {
    auto code = decode_problem_created(std::move(r));
    return code ? "code " + *code : describe(code.error());
  };
  EXPECT_EQ(outcome(answer(200, R"({"code":0,"data":{"code":" P1 "}})")), "code  P1 ");
  EXPECT_EQ(outcome(answer(200, R"({"code":0,"data":{"code":"  "}})")), "Internal 研究后端返回非成功包 (code=0): 无 msg");
  EXPECT_EQ(outcome(answer(200, R"({"code":0,"data":{}})")), "Internal 研究后端返回非成功包 (code=0): 无 msg");
  EXPECT_EQ(outcome(answer(200, R"({"code":0})")), "Internal 研究后端返回非成功包 (code=0): 无 msg");
  EXPECT_EQ(outcome(answer(200, R"({"code":5,"msg":"不行","data":{"code":"P1"}})")),
            "Internal 研究后端返回非成功包 (code=5): 不行");
  // Unlike form A, a non-JSON body here gets the general JSON parse message.
  EXPECT_EQ(outcome(answer(200, "[")), "Internal 响应 JSON 解析失败: EOF while parsing a list at line 1 column 1");
  EXPECT_EQ(outcome(broken(200)), "Network 读取响应失败: connection reset");
  EXPECT_EQ(outcome(answer(400, R"({"code":40001,"msg":"m"})")), "Research 400 40001 m write ra=-");
}

TEST(FormC, BareRecord) {
  const auto outcome = [](HttpResponse r) {
    auto g = decode_bare<std::vector<Gift>>(std::move(r));
    return g ? "Gifts " + std::to_string(g->size()) : describe(g.error());
  };
  // Form C has no envelope: the body is the record itself, and a record may also be read from an
  // array of its fields in order, as ["b",2] shows.
  EXPECT_EQ(outcome(answer(200, R"([{"code":"a","remaining":1},["b",2]])")), "Gifts 2");
  EXPECT_EQ(outcome(answer(200, "true")),
            "Internal 响应 JSON 解析失败: invalid type: boolean `true`, expected a sequence at line 1 column 4");
  EXPECT_EQ(outcome(broken(200)), "Network 读取响应失败: connection reset");
  // The bare form's errors go through the gateway decoder even when the body looks like a research error.
  EXPECT_EQ(outcome(answer(404, R"({"code":40401,"msg":"m"})", {{"Retry-After", "2"}})),
            "Api 404 [] HTTP 404: {\"code\":40401,\"msg\":\"m\"} ra=2000");
  EXPECT_EQ(outcome(answer(302, "")), "Api 302 [] HTTP 302 ra=-");
}

}  // namespace
