// The token in use never reaches the output, whatever an answer echoes of the
// request: every road on which text received from the platform is printed, in the
// error line and in the result document, compact and pretty.
#include "command_rows.hpp"
#include "util/text.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

// The token every masked row runs with, unless a row passes its own; it is 18 characters long,
// which matters for where the excerpt rows cut it.
const std::string kToken = "SECRETTOKEN-abc123";
// The one request a markets row is expected to send, as method and path; three of these in a row's
// seen list mean three attempts.
const Seen kMarkets{"GET", "/open/v1/market/markets"};
const Seen kWhoami{"GET", "/open/v1/research/whoami"};

// The row run with the token, checked to leave no trace of it, raw or as the JSON
// writer would write it inside a string.
Row masked(Row row, const std::string& token = kToken) {
  // Turns a text into the body of a JSON string literal: nlohmann dumps it with its quotes, and
  // the first and last characters (those quotes) are cut off. For R"(SECRET"TOKEN\abc123)" this
  // gives SECRET\"TOKEN\\abc123, the spelling a result document would carry.
  const auto in_string = [](const std::string& text) {
    // A dumped string is always at least two characters (its quotes), so the substr below never
    // starts past the end.
    const std::string quoted = nlohmann::json(text).dump();
    return quoted.substr(1, quoted.size() - 2);
  };
  // The token as brx::text::trim leaves it, so a token stored with blanks around it is also looked
  // for in the form a server echoes it, as in the " sk-live-abcdefghijklmnop " row.
  const std::string trimmed(brx::text::trim(token));
  // Four spellings, raw and escaped, each untrimmed and trimmed; for kToken, which has nothing to
  // escape or trim, all four are the same text.
  for (const std::string& form : {token, in_string(token), trimmed, in_string(trimmed)}) {
    // Appended, so anything a row already lists in out_lacks or err_lacks (as cut adds below) is
    // still checked.
    row.out_lacks.push_back(form);
    row.err_lacks.push_back(form);
  }
  // The run is given this token, so the lacks lists above name exactly the secret the program
  // held; rows that skip masked set token themselves.
  row.token = token;
  return row;
}

// Each row makes the platform answer with the token placed in one spot the program prints from,
// then compares the whole error line or result with *** in its place.
TEST(TokenMask, EveryRoadOfReceivedText) {
  // Served as text/html with status 502; the expected message keeps the page around the token, so
  // only the token itself is cut out.
  const std::string html = "<html>upstream said Authorization: Bearer " + kToken + "</html>";
  // An excerpt is the first 200 characters: here it ends ten characters into the token.
  const std::string long_page = std::string(190, 'x') + kToken + " and more";
  // One reply per attempt: the first row expects three GETs of the markets path and exit 5 with
  // retryable true, so the 502 read is tried three times and masked on the final message.
  const Reply gateway_page = Reply::text(502, html, "text/html");
  // The remediation row passes "去Borealix开放平台充值" as its token: it is one phrase of the built-in
  // howTo text for a 402, which is why that phrase comes out as *** there.
  run_rows({
      masked({.name = "a gateway's HTML page: the message of an Api error, on every attempt of the read",
              .args = {"markets"},
              .replies = {gateway_page, gateway_page, gateway_page},
              .seen = {kMarkets, kMarkets, kMarkets},
              .exit_code = 5,
              .err_line = R"({"error":{"kind":"api","action":"retry_later","message":"HTTP 502: <html>upstream said )"
                          R"(Authorization: Bearer ***</html>","status":502,"retryable":true}})"
                          "\n"}),
      masked({.name = "an excerpt cut off inside the token",
              .args = {"markets"},
              .replies = {Reply::text(400, long_page)},
              .seen = {kMarkets},
              .exit_code = 2,
              .err_line = R"({"error":{"kind":"api","action":"fix_params","message":"HTTP 400: )" +
                          std::string(190, 'x') + R"(***","status":400,"retryable":false}})"
                          "\n"}),
      masked({.name = "a gateway's title",
              .args = {"markets"},
              .replies = {Reply::json(401, R"({"title":"key )" + kToken +
                                                R"( is not valid","errorCode":"INVALID_API_KEY"})")},
              .seen = {kMarkets},
              .exit_code = 3,
              .err_line = R"({"error":{"kind":"api","action":"fix_auth","message":"key *** is not valid","status":401,)"
                          R"("code":"INVALID_API_KEY","retryable":false}})"
                          "\n"}),
      masked({.name = "a gateway's error code",
              .args = {"markets"},
              .replies = {Reply::json(403, R"({"title":"denied","errorCode":")" + kToken + R"("})")},
              .seen = {kMarkets},
              .exit_code = 3,
              .err_line = R"({"error":{"kind":"api","action":"fix_auth","message":"denied","status":403,"code":"***",)"
                          R"("retryable":false}})"
                          "\n"}),
      masked({.name = "a research error body's msg",
              .args = {"whoami"},
              .replies = {Reply::json(400, R"({"code":40001,"msg":"bad header Bearer )" + kToken + R"("})")},
              .seen = {kWhoami},
              .exit_code = 2,
              .err_line = R"({"error":{"kind":"api","action":"fix_params","message":"bad header Bearer ***",)"
                          R"("status":400,"code":"40001","retryable":false}})"
                          "\n"}),
      masked({.name = "a research envelope with a non-zero code",
              .args = {"whoami"},
              .replies = {Reply::json(200, R"({"code":40301,"msg":"token )" + kToken +
                                                R"( lacks a scope","data":null})")},
              .seen = {kWhoami},
              .exit_code = 3,
              .err_line = R"({"error":{"kind":"api","action":"fix_auth","message":"token *** lacks a scope",)"
                          R"("status":200,"code":"40301","retryable":false}})"
                          "\n"}),
      masked({.name = "a reading failure quoting the value received",
              .args = {"markets"},
              .replies = {Reply::json(200, R"([{"market":"SH","count":")" + kToken + R"("}])")},
              .seen = {kMarkets},
              .exit_code = 6,
              .err_line = internal_line(R"(响应 JSON 解析失败: invalid type: string \"***\", expected u64 at line 1 )"
                                        "column 44")}),
      masked({.name = "a record's field in the result",
              .args = {"whoami"},
              .replies = {Reply::json(200, envelope(R"({"user_id":")" + kToken + R"("})"))},
              .seen = {kWhoami},
              .out = R"({"user_id":"***"})"
                     "\n"}),
      masked({.name = "a generic value's keys and texts, twice in one text",
              .args = {"strategy", "metrics", "S1"},
              .replies = {Reply::json(200, envelope(R"({")" + kToken + R"(":[")" + kToken + "/" + kToken +
                                                    R"(",1]})"))},
              .seen = {{"GET", "/open/v1/research/strategies/S1/metrics"}},
              .out = R"({"***":["***/***",1]})"
                     "\n"}),
      masked({.name = "the pretty form",
              .args = {"--pretty", "whoami"},
              .replies = {Reply::json(200, envelope(R"({"user_id":"id )" + kToken + R"("})"))},
              .seen = {kWhoami},
              .out = "{\n  \"user_id\": \"id ***\"\n}\n"}),
      // No answer carries a remediation; a token that happens to be one of its words shows it is masked too.
      masked({.name = "a remediation",
              .args = {"markets"},
              .replies = {Reply::json(402, "{}")},
              .seen = {kMarkets},
              .exit_code = 4,
              .err_line = R"({"error":{"kind":"api","action":"give_up","message":"HTTP 402: {}","status":402,)"
                          R"("retryable":false,"remediation":{"howTo":"账户余额不足或扣费被拒：***后再重试触发",)"
                          R"("notes":["这不是配额超限（非 0 点重置）；充值即可恢复","别自动重试触发——触发即扣费"]}}})"
                          "\n"},
             "去Borealix开放平台充值"),
      // Masked before escaping: written out, the escapes split the token.
      masked({.name = "a token that JSON escaping splits",
              .args = {"whoami"},
              .replies = {Reply::json(200, envelope(R"({"user_id":"SECRET\"TOKEN\\abc123"})"))},
              .seen = {kWhoami},
              .out = R"({"user_id":"***"})"
                     "\n"},
             R"(SECRET"TOKEN\abc123)"),
  });
}

// A text may hold the token spelt otherwise than as its bytes: an excerpt is the answer's
// raw text, in which the writer on the other side may have escaped any character, and a
// reading failure quotes the value it refused. Each spelling is masked, where the text
// ends inside it too, in the error line and in the result.
TEST(TokenMask, EverySpellingOfTheToken) {
  // The slash is a character a JSON writer may send as \/, as the first row's reply does, so the
  // raw bytes on the wire differ from the stored token.
  const std::string slashed = "AbC/dEf+GhI/jKl=mno0";
  const std::string chinese = "密钥-AbC-中文令牌xyz";
  const std::string surrogates = "key\U0001F511-AbC-12345";
  // The double quote is escaped as \" when the reader quotes the refused value in its message, so
  // the masking has to catch the escaped form.
  const std::string quoted = R"(SEC"RET-TOKEN-abc123)";
  const std::string unprintable = "SEC\u0085RET\u3000TOKEN-abc";
  // Builds an api error line with retryable false and no code field, for answers that carry no
  // errorCode. The message goes in unescaped, so callers pass it already JSON-escaped, for example
  // \"detail\".
  const auto api_line = [](int status, const std::string& action, const std::string& message) {
    return R"({"error":{"kind":"api","action":")" + action + R"(","message":")" + message + R"(","status":)" +
           std::to_string(status) + R"(,"retryable":false}})" + "\n";
  };
  // With the 200-character excerpt, 196 x's leave four characters of the token in it and they
  // become ***, while 197 x's leave "SEC", which is printed as it is. The Chinese row shows the
  // cut counts characters: 196 x's plus four of the nine Chinese characters are masked.
  run_rows({
      masked({.name = "an excerpt whose writer escapes the slash",
              .args = {"markets"},
              .replies = {Reply::json(401, R"({"detail":"Bearer AbC\/dEf+GhI\/jKl=mno0"})")},
              .seen = {kMarkets},
              .exit_code = 3,
              .err_line = api_line(401, "fix_auth", R"(HTTP 401: {\"detail\":\"Bearer ***\"})")},
             slashed),
      masked({.name = "an excerpt whose writer escapes every non-ASCII character",
              .args = {"markets"},
              .replies = {Reply::json(400, R"({"detail":"\u5bc6\u94a5-AbC-\u4e2d\u6587\u4ee4\u724cxyz"})")},
              .seen = {kMarkets},
              .exit_code = 2,
              .err_line = api_line(400, "fix_params", R"(HTTP 400: {\"detail\":\"***\"})")},
             chinese),
      masked({.name = "an excerpt with upper-case escapes and a surrogate pair",
              .args = {"markets"},
              .replies = {Reply::json(400, R"({"detail":"k\u0065y\uD83D\uDD11-AbC-12345"})")},
              .seen = {kMarkets},
              .exit_code = 2,
              .err_line = api_line(400, "fix_params", R"(HTTP 400: {\"detail\":\"***\"})")},
             surrogates),
      masked({.name = "an excerpt cut off four characters into the escaped token",
              .args = {"markets"},
              .replies = {Reply::text(400, std::string(194, 'x') + R"(AbC\/dEf)")},
              .seen = {kMarkets},
              .exit_code = 2,
              .err_line = api_line(400, "fix_params", "HTTP 400: " + std::string(194, 'x') + "***")},
             slashed),
      masked({.name = "an excerpt cut off four characters into the token",
              .args = {"markets"},
              .replies = {Reply::text(400, std::string(196, 'x') + kToken)},
              .seen = {kMarkets},
              .exit_code = 2,
              .err_line = api_line(400, "fix_params", "HTTP 400: " + std::string(196, 'x') + "***")}),
      // Three characters tell nothing of the token.
      {.name = "an excerpt cut off three characters into the token",
       .args = {"markets"},
       .token = kToken,
       .replies = {Reply::text(400, std::string(197, 'x') + kToken)},
       .seen = {kMarkets},
       .exit_code = 2,
       .err_line = api_line(400, "fix_params", "HTTP 400: " + std::string(197, 'x') + "SEC")},
      masked({.name = "an excerpt cut off four characters into a token of Chinese characters",
              .args = {"markets"},
              .replies = {Reply::text(400, std::string(196, 'x') + "中文令牌密钥八个字")},
              .seen = {kMarkets},
              .exit_code = 2,
              .err_line = api_line(400, "fix_params", "HTTP 400: " + std::string(196, 'x') + "***")},
             "中文令牌密钥八个字"),
      masked({.name = "the reader's quoted form, a quote escaped",
              .args = {"whoami"},
              .replies = {Reply::json(200, R"({"code":"SEC\"RET-TOKEN-abc123"})")},
              .seen = {kWhoami},
              .exit_code = 6,
              .err_line = internal_line(
                  R"(研究信封解析失败: invalid type: string \"***\", expected i64 at line 1 column 31)")},
             quoted),
      masked({.name = "the reader's quoted form, a C1 control and a Unicode space escaped",
              .args = {"whoami"},
              .replies = {Reply::json(200, R"({"code":"SEC\u0085RET\u3000TOKEN-abc"})")},
              .seen = {kWhoami},
              .exit_code = 6,
              .err_line = internal_line(
                  R"(研究信封解析失败: invalid type: string \"***\", expected i64 at line 1 column 37)")},
             unprintable),
      masked({.name = "a record's text holding the token JSON-escaped",
              .args = {"whoami"},
              .replies = {Reply::json(200, envelope(R"({"user_id":"{\"t\":\"AbC\\/dEf+GhI\\/jKl=mno0\"}"})"))},
              .seen = {kWhoami},
              .out = R"({"user_id":"{\"t\":\"***\"}"})"
                     "\n"},
             slashed),
      // Sent as stored, blanks and all, and echoed as the server read it.
      masked({.name = "a token stored with blanks around it, echoed trimmed",
              .args = {"markets"},
              .replies = {Reply::json(401, R"({"title":"token=sk-live-abcdefghijklmnop; rejected","errorCode":"INVALID_API_KEY"})")},
              .seen = {kMarkets},
              .exit_code = 3,
              .err_line = R"({"error":{"kind":"api","action":"fix_auth","message":"token=***; rejected","status":401,)"
                          R"("code":"INVALID_API_KEY","retryable":false}})"
                          "\n"},
             " sk-live-abcdefghijklmnop "),
      // The blanks are no part of the secret: a text that ends with them is kept as it is.
      masked({.name = "a token stored with blanks before it, beside a message that ends with blanks",
              .args = {"factor", "get", "x"},
              .replies = {Reply::text(404, "sk-live-Q7xZp9Lm2Vb not found    ")},
              .seen = {{"GET", "/open/v1/research/factors/x"}},
              .exit_code = 2,
              .err_line = api_line(404, "fix_params", "HTTP 404: *** not found    ")},
             "    sk-live-Q7xZp9Lm2Vb"),
      masked({.name = "a token stored with ideographic spaces before it, beside a value that ends with them",
              .args = {"whoami"},
              .replies = {Reply::json(200, envelope(R"({"user_id":"sk-live-Q7xZp9Lm2Vb u-1　　　　"})"))},
              .seen = {kWhoami},
              .out = R"({"user_id":"*** u-1　　　　"})"
                     "\n"},
             "　　　　sk-live-Q7xZp9Lm2Vb"),
      masked({.name = "a record's text ending inside the token spelt with escapes",
              .args = {"whoami"},
              .replies = {Reply::json(200, envelope(R"({"user_id":"id \\u5bc6\\u94a5-A"})"))},
              .seen = {kWhoami},
              .out = R"({"user_id":"id ***"})"
                     "\n"},
             chinese),
  });
}

// A server may echo the token cut short, in the middle of its message: at least half of
// its first characters are masked wherever they stand.
TEST(TokenMask, TheTokenCutShortInTheMiddleOfAText) {
  // 26 characters long, so half of it is its first 13, "tok_SECRET_ab".
  const std::string token = "tok_SECRET_abcdef123456789";
  // Masks as usual with this token, then also demands that the 13-character prefix be absent from
  // standard error, where both rows' messages land.
  const auto cut = [&](Row row) {
    row = masked(std::move(row), token);
    // The echoes hold 24 characters of the token (followed by …) and 17 characters; both start
    // with this prefix, so a partial match of at least 13 characters must have been masked.
    row.err_lacks.push_back(token.substr(0, 13));
    return row;
  };
  // Both rows expect *** to take the whole echoed fragment and keep the text around it, such as
  // the … and " for this account".
  run_rows({
      cut({.name = "a gateway's title",
           .args = {"markets"},
           .replies = {Reply::json(401, R"({"title":"invalid key tok_SECRET_abcdef1234567… for this account",)"
                                        R"("errorCode":"INVALID_API_KEY"})")},
           .seen = {kMarkets},
           .exit_code = 3,
           .err_line = R"({"error":{"kind":"api","action":"fix_auth","message":"invalid key ***… for this account",)"
                       R"("status":401,"code":"INVALID_API_KEY","retryable":false}})"
                       "\n"}),
      cut({.name = "an excerpt",
           .args = {"markets"},
           .replies = {Reply::json(400, R"({"detail":"tok_SECRET_abcdef is not a key"})")},
           .seen = {kMarkets},
           .exit_code = 2,
           .err_line = R"({"error":{"kind":"api","action":"fix_params","message":"HTTP 400: {\"detail\":\"*** is not )"
                       R"(a key\"}","status":400,"retryable":false}})"
                       "\n"}),
  });
}

// A token of a few characters is no secret worth masking, and masking it would take
// every such run of letters out of the output.
TEST(TokenMask, AShortTokenIsLeftAsItIs) {
  // Built without masked, so no lacks lists are set and the output is only compared whole.
  std::vector<Row> rows;
  // One character and seven characters; both are expected to pass through unmasked in the user_id
  // value.
  for (const std::string token : {"T", "abc1234"}) {
    // Each row runs with the token and expects user_id to come back exactly as served, "u-"
    // followed by the token.
    rows.push_back({.name = "the token " + token,
                    .args = {"whoami"},
                    .token = token,
                    .replies = {Reply::json(200, envelope(R"({"user_id":"u-)" + token + R"("})"))},
                    .seen = {kWhoami},
                    .out = R"({"user_id":"u-)" + token + "\"}\n"});
  }
  // Each short token gets its own row, so the two cases are checked separately.
  run_rows(rows);
}

}  // namespace
