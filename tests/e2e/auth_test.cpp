// brx auth through the binary: command sequences against one credentials file,
// what each prints, what is left in the file, and that no token ever shows.
#include "command_rows.hpp"
#include "support/credentials_text.hpp"
#include "support/files.hpp"
#include "windows_probe.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace brx::e2e;
using Args = std::vector<std::string>;

// Every token in these tests contains this; no output may.
constexpr const char* kTokenMark = "tok-";

const std::string kIdentityRule = args_line("identity 只接受小写字母开头、其后为小写字母/数字/._- 的 1～64 字符名称");
const std::string kAccountRule = args_line("account 只接受小写字母开头、其后为小写字母/数字/._- 的 1～64 字符名称");
const std::string kEmptyStdin = args_line("stdin 为空，未提供 token");
const std::string kMarkInToken = args_line("token 中含有字节顺序标记（U+FEFF），未保存；stdin 只应提供 token 本身");
const std::string kUtf16Key = args_line("读取 stdin 失败: " + kUtf16Refused);
const std::string kVersion2 = internal_line("不支持的 credentials 版本 2");
const std::string kTokenArgument = args_line(
    "error: 多余的参数（未显示）：token 只从 stdin 读取，不能写在命令行上；若命令行上写了 token，应视为已泄露，请作废后重新生成");
const std::string kNoStatus =
    R"({"account":null,"active":null,"globalReadOnly":false,"present":false,"readOnly":false,"writePolicy":null})";

std::string bad_switch(const std::string& value) {
  return args_line("BRX_READ_ONLY 只接受 1/true/on（开启只读）；关闭只读的唯一方式是 unset 掉这个变量，不要设成 \\\"" +
                   value + "\\\"");
}
std::string exists_line(const std::string& name) {
  return args_line("身份 \\\"" + name + "\\\" 已存在；确认要覆盖时显式加 --replace");
}

// The largest credentials file brx reads.
constexpr std::size_t kCredentialsCap = 8 * 1024 * 1024;
const std::string kRemoveToMakeRoom =
    args_line("credentials 内容超过 8 MiB 上限，未保存；先用 brx auth remove 删掉不用的身份");
const std::string kEditToMakeRoom = args_line(
    "credentials 内容超过 8 MiB 上限，未保存；文件里现有的身份按 brx 的写法写回已超过上限，brx 无法再保存它；先直接编辑 " +
    shown_in_home(kCredentials, Via::profile) + " 删掉不用的身份");

std::string view(const std::string& name, const std::string& account, bool active, const std::string& policy) {
  return R"({"account":")" + account + R"(","active":)" + (active ? "true" : "false") + R"(,"name":")" + name +
         R"(","writePolicy":")" + policy + "\"}";
}
std::string status(const std::string& account, const std::string& policy, bool global, bool read_only) {
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  return R"({"account":")" + account + R"(","active":")" + account + R"(","globalReadOnly":)" + b(global) +
         R"(,"present":true,"readOnly":)" + b(read_only) + R"(,"writePolicy":")" + policy + "\"}";
}
std::string used(const std::string& name, const std::string& account, const std::string& policy) {
  return R"({"account":")" + account + R"(","active":")" + name + R"(","persistent":true,"writePolicy":")" + policy +
         "\"}";
}

// One command of a sequence; no auth command sends anything, and no output shows a token.
Row step(Args args, std::string in, int code, std::string out, std::string err) {
  return {.args = std::move(args),
          .stdin_text = std::move(in),
          .token = std::nullopt,
          .exit_code = code,
          .out = std::move(out),
          .out_lacks = {kTokenMark},
          .err_line = std::move(err),
          .err_lacks = {kTokenMark}};
}
// A success prints one compact line and nothing on standard error.
Row ok(Args args, std::string in, std::string out) { return step(std::move(args), std::move(in), 0, out + "\n", ""); }
Row fails(Args args, std::string in, int code, std::string err) {
  return step(std::move(args), std::move(in), code, "", std::move(err));
}
// The step with BRX_READ_ONLY set to this value.
Row under(std::string read_only, Row row) {
  row.env["BRX_READ_ONLY"] = std::move(read_only);
  return row;
}

struct Scenario {
  const char* name;
  std::optional<std::string> file_before;  // written before the first step; no file when absent
  std::vector<Row> steps;
  std::optional<std::string> file_after;  // expected content; the file must not exist when absent
};

std::string joined(const Args& args) {
  std::string s;
  for (const auto& a : args) s += a + " ";
  return s;
}

unsigned mode_of(const std::filesystem::path& p) {
  return static_cast<unsigned>(std::filesystem::status(p).permissions());
}

void run_scenario(const Scenario& sc) {
  SCOPED_TRACE(sc.name);
  BrxEnv env;
  const auto file = env.credentials_file();
  if (sc.file_before) {
    brx::test::put_file(file, *sc.file_before);
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms(0755));
    std::filesystem::permissions(file, std::filesystem::perms(0644));
  }
  run_rows_on(env, sc.steps);
  if (!sc.file_after) {
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(file));
  const std::string content = brx::test::file_text(file);
  EXPECT_EQ(content, *sc.file_after);
  if (!sc.file_before || content != *sc.file_before) {
    // Written by brx: owner-only, folder included (also one that was there before,
    // open to others), and nothing but the file and its lock left in the folder.
    if (under_wine()) {
      // By its access list. Wine keeps none: it builds them from the Unix mode, and a
      // new list leaves the others' read and search bits of a folder as they were.
      expect_owner_only(env, file);
      if (!sc.file_before) expect_owner_only(env, file.parent_path());
    } else {
      EXPECT_EQ(mode_of(file), 0600u);
      EXPECT_EQ(mode_of(file.parent_path()), 0700u);
    }
    EXPECT_EQ(brx::test::folder_names(file.parent_path()), (std::vector<std::string>{"credentials", "credentials.lock"}));
  }
}

TEST(Auth, CommandSequences) {
  using brx::test::IdentityForm;
  using brx::test::numbered_credentials;
  using brx::test::numbered_identity;
  // As many identities as a file at the cap holds: as brx writes them, with no room
  // for one more; and as arrays, more than brx can write back, even one fewer.
  const std::string big_token = "tok-" + std::string(60000, 'b');
  const std::size_t near_cap = brx::test::identities_within(kCredentialsCap, big_token, IdentityForm::written);
  const std::string small_token = "tok-" + std::string(4092, 's');
  const std::size_t fitting = brx::test::identities_within(kCredentialsCap, small_token, IdentityForm::arrays);
  const std::string in_arrays = numbered_credentials(0, fitting, small_token, IdentityForm::arrays);
  ASSERT_GT(numbered_credentials(1, fitting - 1, small_token, IdentityForm::written).size(), kCredentialsCap);
  std::string all_listed = R"({"active":null,"identities":[)";
  for (std::size_t i = 0; i < fitting; ++i) {
    if (i > 0) all_listed += ",";
    all_listed += view(numbered_identity(i), "a", false, "deny");
  }
  all_listed += "]}";
  const Scenario scenarios[] = {
      {"named identities: add, list, use, replace, status, remove",
       std::nullopt,
       {
           ok({"auth", "add", "work"}, "  tok-work-1\n", view("work", "work", false, "allow")),
           // An added identity is not made the default one.
           ok({"auth", "status"}, "", kNoStatus),
           // Refused before standard input is read: an empty input does not matter.
           fails({"auth", "add", "work"}, "", 2, exists_line("work")),
           fails({"auth", "add", "work"}, "tok-work-2", 2, exists_line("work")),
           ok({"auth", "add", "ops", "--account", "team", "--read-only", "--allow-write"}, "tok-ops-1",
              view("ops", "team", false, "deny")),
           ok({"auth", "add", "alpha", "--allow-write"}, "tok-alpha-1", view("alpha", "alpha", false, "allow")),
           ok({"auth", "list"}, "",
              R"({"active":null,"identities":[)" + view("alpha", "alpha", false, "allow") + "," +
                  view("ops", "team", false, "deny") + "," + view("work", "work", false, "allow") + "]}"),
           ok({"auth", "use", "ops"}, "", used("ops", "team", "deny")),
           ok({"auth", "status"}, "",
              R"({"account":"team","active":"ops","globalReadOnly":false,"present":true,"readOnly":true,"writePolicy":"deny"})"),
           // Replacing keeps the default selection.
           ok({"auth", "add", "ops", "--replace", "--account", "team2"}, "tok-ops-2\n",
              view("ops", "team2", true, "allow")),
           ok({"auth", "list"}, "",
              R"({"active":"ops","identities":[)" + view("alpha", "alpha", false, "allow") + "," +
                  view("ops", "team2", true, "allow") + "," + view("work", "work", false, "allow") + "]}"),
           ok({"auth", "remove", "ops"}, "", R"({"active":null,"removed":"ops"})"),
           ok({"auth", "status"}, "", kNoStatus),
           ok({"auth", "remove", "work"}, "", R"({"active":null,"removed":"work"})"),
           ok({"auth", "use", "alpha"}, "", used("alpha", "alpha", "allow")),
           ok({"auth", "status"}, "", status("alpha", "allow", false, false)),
           fails({"auth", "remove", "ops"}, "", 2, args_line(R"(身份 \"ops\" 不存在)")),
       },
       R"({"version":1,"active":"alpha","identities":{"alpha":{"account":"alpha","token":"tok-alpha-1","writePolicy":"allow"}}})"},

      {"identities added in reverse order are kept in ascending order; none is chosen by itself",
       std::nullopt,
       {
           ok({"auth", "add", "zed"}, "tok-z", view("zed", "zed", false, "allow")),
           ok({"auth", "add", "m.1_x-y"}, "tok-m", view("m.1_x-y", "m.1_x-y", false, "allow")),
           ok({"auth", "add", "a"}, "tok-a", view("a", "a", false, "allow")),
           fails(
               {"whoami"}, "", 3,
               R"({"error":{"kind":"config","action":"fix_auth","message":"存在可用身份，但尚未选择默认身份","code":"IDENTITY_REQUIRED","retryable":false,)"
               R"("remediation":{"howTo":"先运行 `brx auth use <identity>` 选择默认身份，再重试原命令","identities":["a","m.1_x-y","zed"],"requiresUserChoice":true}}})"
               "\n"),
       },
       R"({"version":1,"active":null,"identities":{"a":{"account":"a","token":"tok-a","writePolicy":"allow"},)"
       R"("m.1_x-y":{"account":"m.1_x-y","token":"tok-m","writePolicy":"allow"},)"
       R"("zed":{"account":"zed","token":"tok-z","writePolicy":"allow"}}})"},

      {"failures save nothing and create no file",
       std::nullopt,
       {
           fails({"auth", "add", "Work"}, "tok-x", 2, kIdentityRule),
           fails({"auth", "add", "9lives"}, "tok-x", 2, kIdentityRule),
           fails({"auth", "add", "_x"}, "tok-x", 2, kIdentityRule),
           fails({"auth", "add", std::string(65, 'a')}, "tok-x", 2, kIdentityRule),
           fails({"auth", "add", "work", "--account", "Bad"}, "tok-x", 2, kAccountRule),
           fails({"auth", "add", "work", "--account", ""}, "tok-x", 2, kAccountRule),
           fails({"auth", "add", "work"}, " \n\t \n", 2, kEmptyStdin),
           fails({"auth", "add", "work"}, "", 2, kEmptyStdin),
           fails({"auth", "add", "work"}, "tok-\xff", 6,
                 internal_line("读取 stdin 失败: stream did not contain valid UTF-8")),
           fails({"auth", "set"}, "\n", 2, kEmptyStdin),
           fails({"auth", "use", "ghost"}, "", 2,
                 args_line(R"(身份 \"ghost\" 不存在；先运行 `brx auth list` 查看可用身份)")),
           fails({"auth", "use", "Ghost"}, "", 2, kIdentityRule),
           fails({"auth", "remove", "ghost"}, "", 2, args_line(R"(身份 \"ghost\" 不存在)")),
           fails({"auth", "remove", "a b"}, "", 2, kIdentityRule),
           ok({"auth", "list"}, "", R"({"active":null,"identities":[]})"),
           ok({"auth", "status"}, "", kNoStatus),
           ok({"auth", "unset"}, "", R"({"active":null,"removed":null})"),
       },
       std::nullopt},

      {"a token given as an argument is refused and shown nowhere",
       std::nullopt,
       {
           fails({"auth", "set", "tok-arg-1"}, "tok-x", 2, kTokenArgument),
           fails({"auth", "set", "--", "tok-arg-2"}, "tok-x", 2, kTokenArgument),
           fails({"auth", "set", "--token=tok-arg-3"}, "tok-x", 2, kTokenArgument),
           fails({"auth", "add", "work", "tok-arg-4"}, "tok-x", 2, kTokenArgument),
           fails({"auth", "add", "tok-arg-5", "work"}, "tok-x", 2, kTokenArgument),
           fails({"auth", "add", "work", "--tok-arg-6"}, "tok-x", 2, kTokenArgument),
           fails({"auth", "add", "work", "--replace=tok-arg-7"}, "tok-x", 2, kTokenArgument),
           fails({"help", "auth", "add", "tok-arg-8"}, "", 2, kTokenArgument),
       },
       std::nullopt},

      {"a byte-order mark before a key, as a Windows editor saves one, is no part of it; one elsewhere is refused, "
       "and so is a key saved as UTF-16",
       std::nullopt,
       {
           ok({"auth", "add", "work"}, "\xEF\xBB\xBFtok-work-1\n", view("work", "work", false, "allow")),
           ok({"auth", "set"}, "\xEF\xBB\xBF \ttok-set-1\r\n", view("default", "default", true, "allow")),
           fails({"auth", "add", "ops"}, "tok-\xEF\xBB\xBFops", 2, kMarkInToken),
           fails({"auth", "add", "ops"}, " \xEF\xBB\xBFtok-ops\n", 2, kMarkInToken),
           fails({"auth", "add", "ops"}, "\xEF\xBB\xBF\xEF\xBB\xBFtok-ops", 2, kMarkInToken),
           fails({"auth", "set"}, "tok-set-2\xEF\xBB\xBF", 2, kMarkInToken),
           fails({"auth", "set"}, "\xEF\xBB\xBF\n", 2, kEmptyStdin),
           fails({"auth", "add", "ops"}, utf16_file(u"tok-ops\r\n"), 2, kUtf16Key),
           fails({"auth", "set"}, utf16_file(u"tok-set-3", true), 2, kUtf16Key),
       },
       R"({"version":1,"active":"default","identities":{"default":{"account":"default","token":"tok-set-1","writePolicy":"allow"},)"
       R"("work":{"account":"work","token":"tok-work-1","writePolicy":"allow"}}})"},

      {"name checks and the token read come before loading a broken file",
       R"({"version":2,"active":null,"identities":{}})",
       {
           fails({"auth", "add", "Work"}, "tok-x", 2, kIdentityRule),
           fails({"auth", "add", "work", "--account", "Bad"}, "tok-x", 2, kAccountRule),
           fails({"auth", "add", "work"}, "tok-x", 6, kVersion2),
           fails({"auth", "set"}, "  ", 2, kEmptyStdin),
           fails({"auth", "set"}, "tok-x", 6, kVersion2),
           fails({"auth", "use", "Ghost"}, "", 2, kIdentityRule),
           fails({"auth", "use", "ghost"}, "", 6, kVersion2),
           fails({"auth", "remove", "ghost"}, "", 6, kVersion2),
           fails({"auth", "list"}, "", 6, kVersion2),
           fails({"auth", "unset"}, "", 6, kVersion2),
           fails({"auth", "status"}, "", 6, kVersion2),
           under("off", fails({"auth", "status"}, "", 2, bad_switch("off"))),
       },
       R"({"version":2,"active":null,"identities":{}})"},

      {"set replaces a legacy bare-token file with the current form",
       "  tok-legacy-1 \n",
       {
           ok({"auth", "status"}, "", status("default", "allow", false, false)),
           ok({"auth", "set"}, "\ttok-set-1\r\n", view("default", "default", true, "allow")),
       },
       R"({"version":1,"active":"default","identities":{"default":{"account":"default","token":"tok-set-1","writePolicy":"allow"}}})"},

      {"set overwrites default, takes the selection; unset removes only default",
       R"({"version":1,"active":"work","identities":{"default":{"account":"other","token":"tok-old","writePolicy":"deny"},)"
       R"("work":{"account":"work","token":"tok-w","writePolicy":"allow"}}})",
       {
           ok({"auth", "set"}, "tok-new", view("default", "default", true, "allow")),
           ok({"auth", "list"}, "",
              R"({"active":"default","identities":[)" + view("default", "default", true, "allow") + "," +
                  view("work", "work", false, "allow") + "]}"),
           ok({"auth", "unset"}, "", R"({"active":null,"removed":"default"})"),
           ok({"auth", "unset"}, "", R"({"active":null,"removed":null})"),
       },
       R"({"version":1,"active":null,"identities":{"work":{"account":"work","token":"tok-w","writePolicy":"allow"}}})"},

      {"unset without a default identity rewrites an existing file compactly",
       "{\n  \"version\": 1,\n  \"active\": \"work\",\n  \"extra\": true,\n  \"identities\": {\n"
       "    \"work\": {\"account\": \"work\", \"token\": \"tok-w\", \"writePolicy\": \"deny\"}\n  }\n}\n",
       {
           ok({"auth", "unset"}, "", R"({"active":"work","removed":null})"),
       },
       R"({"version":1,"active":"work","identities":{"work":{"account":"work","token":"tok-w","writePolicy":"deny"}}})"},

      {"unset clears a dangling default selection",
       R"({"version":1, "active":"default","identities":{}})",
       {
           ok({"auth", "unset"}, "", R"({"active":null,"removed":null})"),
       },
       R"({"version":1,"active":null,"identities":{}})"},

      {"a selection naming no identity",
       R"({"version":1, "active":"gone","identities":{}})",
       {
           fails({"auth", "status"}, "", 6, internal_line("credentials 中的 active 身份不存在")),
           ok({"auth", "list"}, "", R"({"active":"gone","identities":[]})"),
           ok({"auth", "unset"}, "", R"({"active":"gone","removed":null})"),
       },
       R"({"version":1,"active":"gone","identities":{}})"},

      {"only status reads the read-only switch",
       std::nullopt,
       {
           under("bogus", ok({"auth", "add", "rw"}, "tok-rw", view("rw", "rw", false, "allow"))),
           under("bogus", ok({"auth", "add", "ro", "--read-only"}, "tok-ro", view("ro", "ro", false, "deny"))),
           under("bogus", ok({"auth", "use", "rw"}, "", used("rw", "rw", "allow"))),
           under("bogus", ok({"auth", "list"}, "",
                             R"({"active":"rw","identities":[)" + view("ro", "ro", false, "deny") + "," +
                                 view("rw", "rw", true, "allow") + "]}")),
           under("bogus", fails({"auth", "status"}, "", 2, bad_switch("bogus"))),
           under(" On ", ok({"auth", "status"}, "", status("rw", "allow", true, true))),
           under("", ok({"auth", "status"}, "", status("rw", "allow", false, false))),
           ok({"auth", "use", "ro"}, "", used("ro", "ro", "deny")),
           ok({"auth", "status"}, "", status("ro", "deny", false, true)),
           under("bogus", ok({"auth", "remove", "ro"}, "", R"({"active":null,"removed":"ro"})")),
           under(
               "1",
               ok({"auth", "status"}, "",
                  R"({"account":null,"active":null,"globalReadOnly":true,"present":false,"readOnly":true,"writePolicy":null})")),
       },
       R"({"version":1,"active":null,"identities":{"rw":{"account":"rw","token":"tok-rw","writePolicy":"allow"}}})"},

      {"a file brx wrote near its cap: the refusal of an identity past it names the removal that makes room",
       numbered_credentials(0, near_cap, big_token, IdentityForm::written),
       {
           fails({"auth", "add", numbered_identity(near_cap), "--account", "a", "--read-only"}, big_token, 2,
                 kRemoveToMakeRoom),
           ok({"auth", "remove", numbered_identity(0)}, "", R"({"active":null,"removed":")" + numbered_identity(0) + "\"}"),
           ok({"auth", "add", numbered_identity(near_cap), "--account", "a", "--read-only"}, big_token,
              view(numbered_identity(near_cap), "a", false, "deny")),
       },
       numbered_credentials(1, near_cap, big_token, IdentityForm::written)},

      {"identities in a shorter form than brx writes, too many to write back: listed whole, kept as they are, "
       "and every refusal says to edit the file",
       in_arrays,
       {
           ok({"auth", "list"}, "", all_listed),
           fails({"auth", "remove", numbered_identity(0)}, "", 2, kEditToMakeRoom),
           fails({"auth", "add", "new"}, "tok-new", 2, kEditToMakeRoom),
           fails({"auth", "use", numbered_identity(0)}, "", 2, kEditToMakeRoom),
           fails({"auth", "unset"}, "", 2, kEditToMakeRoom),
       },
       in_arrays},
  };
  for (const auto& sc : scenarios) run_scenario(sc);
}

// --pretty, before or after the command words, changes neither a result nor the file.
TEST(Auth, PrettyChangesNothing) {
  struct Call {
    Args args;
    std::string in;
  };
  const Call calls[] = {
      {{"auth", "set"}, "tok-d"},
      {{"auth", "add", "work", "--read-only"}, "tok-w"},
      {{"auth", "add", "work"}, "tok-w2"},
      {{"auth", "list"}, ""},
      {{"auth", "use", "work"}, ""},
      {{"auth", "status"}, ""},
      {{"auth", "remove", "work"}, ""},
      {{"auth", "unset"}, ""},
      {{"auth", "list"}, ""},
  };
  BrxEnv plain, root_pretty, leaf_pretty;
  for (const auto& call : calls) {
    Args at_root{"--pretty"};
    at_root.insert(at_root.end(), call.args.begin(), call.args.end());
    Args at_leaf = call.args;
    at_leaf.push_back("--pretty");
    const RunResult a = plain.run(call.args, call.in);
    for (const RunResult& b : {root_pretty.run(at_root, call.in), leaf_pretty.run(at_leaf, call.in)}) {
      EXPECT_EQ(b.exit_code, a.exit_code) << joined(call.args);
      EXPECT_EQ(b.out, a.out) << joined(call.args);
      EXPECT_EQ(b.err, a.err) << joined(call.args);
    }
    EXPECT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), a.out.empty() ? 0 : 1) << joined(call.args);
  }
  EXPECT_EQ(brx::test::file_text(root_pretty.credentials_file()), brx::test::file_text(plain.credentials_file()));
  EXPECT_EQ(brx::test::file_text(leaf_pretty.credentials_file()), brx::test::file_text(plain.credentials_file()));
}

// Commands that change the store take turns: none saves over another's change.
TEST(Auth, ConcurrentAddsKeepEveryIdentity) {
  BrxEnv env;
  constexpr int kCount = 20;
  std::vector<RunResult> results(kCount);
  {
    std::vector<std::thread> runs;
    for (int i = 0; i < kCount; ++i) {
      runs.emplace_back([&, i] {
        results[i] = env.run({"auth", "add", "id" + std::to_string(i)}, "tok-" + std::to_string(i));
      });
    }
    for (auto& t : runs) t.join();
  }
  // An add reads the file before it takes its turn, so saves meet other commands' reads.
  // On Windows the save then renames through a handle; wine 8 has no rename that
  // replaces a file another process holds open, and a save that meets a read fails so,
  // saving nothing, while every other save still keeps every identity saved before it.
  std::vector<bool> saved(kCount, true);
  for (int i = 0; i < kCount; ++i) {
    if (under_wine() && results[i].exit_code == 6) {
      EXPECT_EQ(results[i].err, internal_line("提交 credentials 失败: Access denied.")) << i;
      saved[i] = false;
      continue;
    }
    EXPECT_EQ(results[i].exit_code, 0) << i << ": " << results[i].err;
  }
  const RunResult list = env.run({"auth", "list"});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  for (int i = 0; i < kCount; ++i) {
    const std::string name = "id" + std::to_string(i);
    EXPECT_EQ(list.out.find(view(name, name, false, "allow")) != std::string::npos, saved[i]) << name;
  }
  // Whatever the order of the saves, nothing of them is left behind but the file and its lock.
  EXPECT_EQ(brx::test::folder_names(env.credentials_file().parent_path()),
            (std::vector<std::string>{"credentials", "credentials.lock"}));
}

// A file where a folder of the credentials file's path should be (the data folder, or the
// brx folder in it) makes the file unreadable, not missing: no advice to add a key, no
// empty list, no name said to be unknown and no removal reported done, and the add that
// advice would lead to fails the same way. Windows says
// "path not found" of such a path as of a missing folder.
TEST(Auth, AFileInTheWayOfTheCredentialsIsAReadingFailure) {
  // Windows' words for ERROR_DIRECTORY are "The directory name is invalid.", wine's these.
  const std::string fault = under_wine() ? "Directory name invalid." : "Not a directory";
  const std::filesystem::path file(kCredentials);
  for (const std::filesystem::path& in_the_way : {file.parent_path(), file.parent_path().parent_path()}) {
    // Every command that reads the store, the ones that change it included: none may take the
    // path for a missing file and report a name as unknown, or a removal as done.
    // `auth set` needs no earlier file and makes the folders first, where Windows names the
    // fault as a file that is already there.
    const std::string reading = "读取 credentials 失败: " + fault;
    const std::string making = "创建配置目录失败: " + (under_wine() ? std::string("File already exists.") : fault);
    const std::vector<std::pair<Args, std::string>> rows = {
        {{"auth", "list"}, reading},      {{"markets"}, reading},         {{"auth", "add", "new"}, reading},
        {{"auth", "status"}, reading},    {{"auth", "use", "a"}, reading}, {{"auth", "remove", "a"}, reading},
        {{"auth", "unset"}, reading},     {{"auth", "set"}, making},
    };
    for (const auto& [args, failure] : rows) {
      run_row({.name = joined(args) + "with a file at " + in_the_way.string(),
               .args = args,
               .stdin_text = "tok-new",
               .setup =
                   [&](const BrxEnv& env) {
                     std::filesystem::remove_all(env.home() / in_the_way);  // the data folder is there
                     brx::test::put_file(env.home() / in_the_way, "x");
                   },
               .token = std::nullopt,
               .exit_code = 6,
               .err_line = internal_line(failure),
               .files_after = {{in_the_way.string(), "x"}}});
    }
  }
}

// A reading failure of the credentials file quotes nothing that was written in it:
// whatever value position holds a token, in the object or the array form of an
// identity, the error line names the fault and never the token. (A file that does
// not begin with "{" is the older form, a bare token, and fails no reading.)
TEST(Auth, NoReadingFailureOfTheFileShowsAToken) {
  const std::string valid = R"({"account":"a","token":"t","writePolicy":"allow"})";
  const std::vector<std::string> files = {
      R"({"version":"tok-SECRET","identities":{}})",
      R"({"version":1,"active":["tok-SECRET"],"identities":{}})",
      R"({"version":1,"active":"tok-SECRET","identities":{"a":{"account":"a","token":" ","writePolicy":"allow"}}})",
      R"({"version":1,"identities":"tok-SECRET"})",
      R"({"version":1,"identities":{"a":"tok-SECRET"}})",
      R"({"version":1,"identities":{"tok-SECRET":)" + valid + "}}",
      R"({"version":1,"identities":{"a":{"account":"tok-SECRET","token":"t","writePolicy":"allow"}}})",
      R"({"version":1,"identities":{"a":{"account":"a","token":["tok-SECRET"],"writePolicy":"allow"}}})",
      R"({"version":1,"identities":{"a":{"account":"a","token":"t","writePolicy":"tok-SECRET"}}})",
      R"({"version":1,"identities":{"a":{"account":"a","token":"t","writePolicy":{"tok-SECRET":null}}}})",
      R"({"version":1,"identities":{"a":{"account":"a","token":"t","writePolicy":"tok-`SECRET`, expected `x"}}})",
      R"({"version":1,"active":"a","identities":{"a":["a","allow","tok-SECRET"]}})",
      R"({"version":1,"identities":{"a":["tok-SECRET","t","allow"]}})",
      R"({"version":1,"identities":{"a":["a","tok-SECRET"]}})",
      R"({"version":1,"identities":{"a":["a","t","allow","tok-SECRET"]}})",
  };
  for (const auto& file : files) {
    for (const Args& args : {Args{"auth", "list"}, Args{"whoami"}}) {
      run_row({.name = joined(args) + file,
               .args = args,
               .files = {{kCredentials, file}},
               .token = std::nullopt,
               .exit_code = 6,
               .err_has = {"credentials"},
               .err_lacks = {"SECRET"}});
    }
  }
}

}  // namespace
