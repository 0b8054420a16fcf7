// A token holding a control character can never go out in a request header. It is
// refused when it is given, and one already stored (written by hand, or by an older
// version) is reported as the identity's fault, to be fixed, not waited out.
#include "brx_process.hpp"
#include "support/fake_platform.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using brx::e2e::BrxEnv;
using brx::test::FakePlatform;
using brx::test::Reply;

const std::string kStored =
    R"({"version":1,"active":null,"identities":{"old":{"account":"old","token":"old-token","writePolicy":"allow"}}})";

// Controls inside the token; white space around it is trimmed, so it never counts.
const std::vector<std::string> kUnsendable = {"abc\ndef", "abc\r\ndef", "abc\tdef", "abc\x7f" "def", "abc\x1b[0mdef",
                                              std::string("abc\0def", 7), " abc\ndef\n"};

std::string args_line(const std::string& message) {
  return R"({"error":{"kind":"args","action":"fix_params","message":")" + message + "\"}}\n";
}

void write_credentials(const BrxEnv& env, const std::string& text) {
  std::filesystem::create_directories(env.credentials_file().parent_path());
  std::ofstream(env.credentials_file(), std::ios::binary) << text;
}

std::string read_credentials(const BrxEnv& env) {
  std::ifstream in(env.credentials_file(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(UnsendableToken, RefusedWhenGivenNamingTheIdentity) {
  struct Command {
    std::vector<std::string> args;
    std::string identity;
  };
  for (const Command& command : {Command{{"auth", "add", "nl"}, "nl"}, Command{{"auth", "add", "nl", "--replace"}, "nl"},
                                 Command{{"auth", "set"}, "default"}}) {
    for (const std::string& token : kUnsendable) {
      SCOPED_TRACE(command.args[1] + " " + nlohmann::json(token).dump());
      BrxEnv env;
      write_credentials(env, kStored);
      const auto r = env.run(command.args, token);
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, args_line(R"(身份 \")" + command.identity +
                                 R"(\" 的 token 含有控制字符，放不进请求头，未保存；stdin 只应提供 token 本身)"));
      EXPECT_EQ(read_credentials(env), kStored);
    }
  }
}

// What `printf … |` and `echo … |` give is trimmed first, and spaces or other
// characters inside are sent as they are.
TEST(UnsendableToken, WhiteSpaceAroundItAndOtherCharactersInsideAreFine) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"tok-abc\n", "tok-abc"},           {"\ttok-abc\r\n\n", "tok-abc"}, {"tok abc", "tok abc"},
      {"tok\u00a0abc\u3000", "tok\u00a0abc"}, {"令牌-abc\n", "令牌-abc"},
  };
  for (const auto& [given, sent] : rows) {
    SCOPED_TRACE(sent);
    BrxEnv env;
    FakePlatform server;
    env.set("BRX_BASE_URL", server.base_url());
    ASSERT_EQ(env.run({"auth", "add", "ok"}, given).exit_code, 0);
    ASSERT_EQ(env.run({"auth", "use", "ok"}).exit_code, 0);
    server.set_default(Reply::json(200, R"({"code":0,"msg":"","data":{"user_id":"u1"}})"));
    const auto r = env.run({"whoami"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer " + sent);
  }
}

// Stored anyway: the identity is named and must be fixed (exit 3); nothing is sent
// and nothing is repeated.
TEST(UnsendableToken, StoredOneIsTheIdentitysFault) {
  struct Row {
    std::string name;
    std::string file;
    std::string identity;
  };
  const std::vector<Row> rows = {
      {"a named identity", R"({"version":1,"active":"nl","identities":{"nl":{"account":"nl","token":"abc\ndef","writePolicy":"allow"}}})", "nl"},
      {"a tab", R"({"version":1,"active":"tab","identities":{"tab":{"account":"a","token":"abc\tdef","writePolicy":"deny"}}})", "tab"},
      {"the older one-token file", "abc\ndef\n", "default"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    BrxEnv env;
    FakePlatform server;
    env.set("BRX_BASE_URL", server.base_url());
    write_credentials(env, row.file);
    const auto r = env.run({"whoami"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, "");
    const auto line = nlohmann::json::parse(r.err);
    const auto& error = line["error"];
    EXPECT_EQ(error["kind"], "config");
    EXPECT_EQ(error["action"], "fix_auth");
    EXPECT_EQ(error["message"], "身份 \"" + row.identity +
                                    "\" 保存的 token 含有控制字符，放不进请求头，请求未发出；请从 stdin 重新保存这个身份的 token");
    EXPECT_FALSE(error.contains("retryable"));
    EXPECT_TRUE(error["remediation"].contains("howTo"));
    EXPECT_EQ(server.request_count(), 0u);
  }
}

}  // namespace
