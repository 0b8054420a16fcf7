// A token holding a control character can never go out in a request header. It is
// refused when it is given, and one already stored (written by hand, or by an older
// version) is reported as the identity's fault, to be fixed, not waited out.
#include "command_rows.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

const std::string kStored =
    R"({"version":1,"active":null,"identities":{"old":{"account":"old","token":"old-token","writePolicy":"allow"}}})";

// Controls inside the token; white space around it is trimmed, so it never counts.
const std::vector<std::string> kUnsendable = {"abc\ndef", "abc\r\ndef", "abc\tdef", "abc\x7f" "def", "abc\x1b[0mdef",
                                              std::string("abc\0def", 7), " abc\ndef\n"};

TEST(UnsendableToken, RefusedWhenGivenNamingTheIdentity) {
  struct Command {
    std::vector<std::string> args;
    std::string identity;
  };
  std::vector<Row> rows;
  for (const Command& command : {Command{{"auth", "add", "nl"}, "nl"}, Command{{"auth", "add", "nl", "--replace"}, "nl"},
                                 Command{{"auth", "set"}, "default"}}) {
    for (const std::string& token : kUnsendable) {
      rows.push_back({.name = command.args[1] + " " + nlohmann::json(token).dump(),
                      .args = command.args,
                      .stdin_text = token,
                      .files = {{kCredentials, kStored}},
                      .token = std::nullopt,
                      .exit_code = 2,
                      .err_line = args_line(R"(身份 \")" + command.identity +
                                            R"(\" 的 token 含有控制字符，放不进请求头，未保存；stdin 只应提供 token 本身)"),
                      .files_after = {{kCredentials, kStored}}});
    }
  }
  run_rows(rows);
}

// What `printf … |` and `echo … |` give is trimmed first, and spaces or other
// characters inside are sent as they are.
TEST(UnsendableToken, WhiteSpaceAroundItAndOtherCharactersInsideAreFine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"tok-abc\n", "tok-abc"},           {"\ttok-abc\r\n\n", "tok-abc"}, {"tok abc", "tok abc"},
      {"tok\u00a0abc\u3000", "tok\u00a0abc"}, {"令牌-abc\n", "令牌-abc"},
  };
  for (const auto& [given, sent] : cases) {
    SCOPED_TRACE(sent);
    BrxEnv env;
    run_rows_on(env, {
                         {.args = {"auth", "add", "ok"},
                          .stdin_text = given,
                          .token = std::nullopt,
                          .out = R"({"account":"ok","active":false,"name":"ok","writePolicy":"allow"})"
                                 "\n"},
                         {.args = {"auth", "use", "ok"},
                          .token = std::nullopt,
                          .out = R"({"account":"ok","active":"ok","persistent":true,"writePolicy":"allow"})"
                                 "\n"},
                         {.args = {"whoami"},
                          .token = sent,
                          .replies = {Reply::json(200, envelope(R"({"user_id":"u1"})"))},
                          .seen = {{"GET", "/open/v1/research/whoami"}},
                          .out = R"({"user_id":"u1"})"
                                 "\n"},
                     });
  }
}

// Stored anyway: the identity is named and must be fixed (exit 3); nothing is sent
// and nothing is repeated.
TEST(UnsendableToken, StoredOneIsTheIdentitysFault) {
  struct Case {
    std::string name;
    std::string file;
    std::string identity;
  };
  const std::vector<Case> cases = {
      {"a named identity",
       R"({"version":1,"active":"nl","identities":{"nl":{"account":"nl","token":"abc\ndef","writePolicy":"allow"}}})",
       "nl"},
      {"a tab",
       R"({"version":1,"active":"tab","identities":{"tab":{"account":"a","token":"abc\tdef","writePolicy":"deny"}}})",
       "tab"},
      {"the older one-token file", "abc\ndef\n", "default"},
  };
  std::vector<Row> rows;
  for (const auto& c : cases) {
    rows.push_back({.name = c.name,
                    .args = {"whoami"},
                    .files = {{kCredentials, c.file}},
                    .token = std::nullopt,
                    .exit_code = 3,
                    .err_line = credentials_line(R"(身份 \")" + c.identity +
                                                 R"(\" 保存的 token 含有控制字符，放不进请求头，请求未发出；)"
                                                 "请从 stdin 重新保存这个身份的 token"),
                    .files_after = {{kCredentials, c.file}}});
  }
  run_rows(rows);
}

}  // namespace
