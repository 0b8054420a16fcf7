// Text beyond ASCII (Chinese, an emoji outside the Basic Multilingual Plane) wherever
// the program takes it from the system: arguments, a variable's value, a file's name
// and the home folder's own name. Each reaches the program whole, goes out as its UTF-8
// bytes and comes back in the output as it was given: on Windows through UTF-16 at every
// call and the program's UTF-8 code page, on Linux as bytes.
#include "command_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

const std::string kToml =
    "problem = \"问题😀\"\nroute = \"r\"\nfactors = []\n[strategy]\n[runtime]\n[model_config]\n[post_process]\n";
const std::string kImported = R"({"total":0,"inserted":0,"existing":0,"items":[]})";

TEST(NonAscii, ArgumentsValuesAndFileNames) {
  run_rows({
      {.name = "an argument shown back",
       .args = {"skills", "show", "技能😀"},
       .token = std::nullopt,
       .exit_code = 2,
       .err_line = args_line("未知技能册 技能😀；可选 index | factor | strategy | guide | portfolio")},
      {.name = "an argument sent as a path segment, and the answer's text printed",
       .args = {"strategy", "get", "策略😀"},
       .replies = {Reply::json(200, envelope(R"({"code":"策略😀","base_freq":"1d","description":"说明😀",)"
                                             R"("status":"暂停","weight_type":"cs","recent_update":{},)"
                                             R"("update_time":"2024-06-01T00:00:00Z","tags":["标签😀"]})"))},
       .seen = {{"GET", "/open/v1/research/strategies/%E7%AD%96%E7%95%A5%F0%9F%98%80"}},
       .out = R"({"base_freq":"1d","code":"策略😀","death_time":null,"description":"说明😀","memo":"",)"
              R"("outsample_sdt":null,"recent_update":{"last_heartbeat":null,"latest_weight_date":null},)"
              R"("status":"暂停","tags":["标签😀"],"update_time":"2024-06-01T08:00:00+08:00","weight_type":"cs"})"
              "\n"},
      {.name = "a variable's value shown back",
       .args = {"auth", "status"},
       .token = std::nullopt,
       .env = {{"BRX_READ_ONLY", "开😀"}},
       .exit_code = 2,
       .err_line = args_line("BRX_READ_ONLY 只接受 1/true/on（开启只读）；关闭只读的唯一方式是 unset 掉这个变量，"
                             "不要设成 \\\"开😀\\\"")},
      // A name libcurl would convert (where it can) in the C locale, and fail to, on every try.
      {.name = "a base address whose host is not ASCII",
       .args = {"markets"},
       .env = {{"BRX_BASE_URL", "http://例子.example/open/v1"}},
       .exit_code = 2,
       .err_line = args_line("BRX_BASE_URL 不是有效 URL：host name is not ASCII; write an internationalised domain name "
                             "in its xn-- form")},
      {.name = "a definition file's name",
       .args = {"strategy", "register", std::string(kHome) + "/定义😀.toml"},
       .files = {{"定义😀.toml", kToml}},
       .replies = {Reply::json(200, envelope(kImported))},
       .seen = {{"POST", "/open/v1/research/strategy-imports",
                 R"({"tomls":["problem = \"问题😀\"\nroute = \"r\"\nfactors = []\n[strategy]\n[runtime]\n)"
                 R"([model_config]\n[post_process]\n"]})",
                 kJson}},
       .out = kImported + "\n"},
  });
}

// A home folder whose name is not ASCII (a user named so, on Windows): the credentials
// are saved in it and read back, and the books land there, named so in the output.
TEST(NonAscii, AHomeFolderNamedInChinese) {
  BrxEnv env("测试");
  run_rows_on(env, {
                       {.args = {"auth", "add", "x"},
                        .stdin_text = "tok-测试\n",
                        .token = std::nullopt,
                        .out = R"({"account":"x","active":false,"name":"x","writePolicy":"allow"})"
                               "\n"},
                       {.args = {"auth", "use", "x"},
                        .token = std::nullopt,
                        .out = R"({"account":"x","active":"x","persistent":true,"writePolicy":"allow"})"
                               "\n"},
                       {.args = {"whoami"},
                        .token = "tok-测试",
                        .replies = {Reply::json(200, envelope(R"({"user_id":"u1"})"))},
                        .seen = {{"GET", "/open/v1/research/whoami"}},
                        .out = R"({"user_id":"u1"})"
                               "\n",
                        .files_after = {{kCredentials, R"({"version":1,"active":"x","identities":{"x":{"account":"x",)"
                                                       R"("token":"tok-测试","writePolicy":"allow"}}})"}}},
                       {.args = {"skills", "install"},
                        .token = std::nullopt,
                        .out = std::nullopt,
                        .out_starts = R"({"target":"claude","scope":"user","root":")" +
                                      shown_in_home(".claude/skills", Via::profile) + R"(","installed":[)",
                        .out_has = {R"({"name":"guide","path":")" + shown_in_home(".claude/skills/brx-guide", Via::profile) +
                                    "\"}"}},
                   });
  EXPECT_TRUE(env.home().filename().string().starts_with("测试-"));
}

}  // namespace
