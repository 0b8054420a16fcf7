// Sources without end, or of the wrong kind, through the built program: each source
// brx reads whole is refused one byte past its cap, with a text naming the source
// and the cap, before anything is sent; the credentials file is read only when it
// is a regular file. A run that hung or filled memory would fail the harness's
// own deadline instead.
#include "brx_process.hpp"
#include "command_table.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brx::e2e::args_line;
using brx::e2e::BrxEnv;
using brx::e2e::internal_line;
using brx::e2e::store_token;
using brx::test::FakePlatform;

struct Row {
  std::string name;
  std::vector<std::string> args;
  std::optional<fs::path> stdin_file;  // standard input read from this file
  std::string err;                     // the whole error line
  int exit_code = 2;
  // Puts the credentials file in place; the allow identity "x" when not set.
  std::function<void(const BrxEnv&)> credentials{};
};

void run_row(const Row& row) {
  SCOPED_TRACE(row.name);
  FakePlatform server;
  BrxEnv env;
  env.set("BRX_BASE_URL", server.base_url());
  if (row.credentials) {
    fs::create_directories(env.credentials_file().parent_path());
    row.credentials(env);
  } else {
    store_token(env);
  }
  const auto r = row.stdin_file ? env.run_with_stdin_file(row.args, *row.stdin_file) : env.run(row.args);
  EXPECT_EQ(r.exit_code, row.exit_code);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, row.err);
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(EndlessInput, EachSourceIsRefusedPastItsCapWithNothingSent) {
  const fs::path zero = "/dev/zero";
  const std::string definition_cap = args_line("读取 stdin 失败: 内容超过 4 MiB 上限");
  const std::string body_cap = args_line("读取 stdin 失败: 内容超过 1 MiB 上限");
  const std::string small_cap = args_line("读取 stdin 失败: 内容超过 64 KiB 上限");
  const Row rows[] = {
      {"a definition file", {"strategy", "register", "/dev/zero"}, std::nullopt,
       args_line("读取策略文件 /dev/zero 失败: 内容超过 4 MiB 上限")},
      {"a definition file after a good one", {"strategy", "register", "/dev/null", "/dev/zero"}, std::nullopt,
       args_line("读取策略文件 /dev/zero 失败: 内容超过 4 MiB 上限")},
      {"a definition on stdin", {"strategy", "register"}, zero, definition_cap},
      {"a route body", {"route", "create"}, zero, body_cap},
      {"a problem body", {"problem", "create"}, zero, body_cap},
      {"a portfolio definition", {"portfolio", "create"}, zero, body_cap},
      {"a memo", {"strategy", "memo", "S1"}, zero, small_cap},
      {"the token of auth set", {"auth", "set"}, zero, small_cap},
      {"the token of auth add", {"auth", "add", "y"}, zero, small_cap},
  };
  for (const auto& row : rows) run_row(row);
}

TEST(EndlessInput, TheCredentialsFileIsReadOnlyWhenItIsARegularFile) {
  const auto replace_with = [](std::function<void(const fs::path&)> make) {
    return [make](const BrxEnv& env) { make(env.credentials_file()); };
  };
  const Row rows[] = {
      {"a link to /dev/zero", {"auth", "list"}, std::nullopt,
       internal_line("读取 credentials 失败: not a regular file"), 6,
       replace_with([](const fs::path& p) { fs::create_symlink("/dev/zero", p); })},
      {"a named pipe nobody writes to", {"whoami"}, std::nullopt,
       internal_line("读取 credentials 失败: not a regular file"), 6,
       replace_with([](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); })},
      {"a named pipe, for a command that saves", {"auth", "use", "x"}, std::nullopt,
       internal_line("读取 credentials 失败: not a regular file"), 6,
       replace_with([](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); })},
      {"a regular file one byte past the cap", {"auth", "status"}, std::nullopt,
       internal_line("读取 credentials 失败: 内容超过 8 MiB 上限"), 6,
       replace_with([](const fs::path& p) {
         std::ofstream(p) << "tok-legacy";
         fs::resize_file(p, 8 * 1024 * 1024 + 1);  // sparse: costs no disk
       })},
  };
  for (const auto& row : rows) run_row(row);
}

// Files each within their own cap still may not be held all at once: the batch has a
// total, and the file that passes it is the one named. Sparse files keep the disk free.
TEST(EndlessInput, DefinitionFilesTogetherHaveACap) {
  BrxEnv env;
  std::vector<std::string> args{"strategy", "register"};
  for (int i = 0; i < 5; ++i) {
    const fs::path file = env.home() / ("def" + std::to_string(i) + ".json");
    std::ofstream{file};
    fs::resize_file(file, 4u << 20);
    args.push_back(file.string());
  }
  run_row({"five files of 4 MiB", args, std::nullopt,
           args_line("读取策略文件 " + args.back() + " 失败: 各文件合计内容超过 16 MiB 上限")});
}

// Within the cap, a named file may still be a pipe: the definition arrives through /dev/stdin.
TEST(EndlessInput, ADefinitionFileMayBeAPipe) {
  FakePlatform server;
  server.enqueue(brx::test::Reply::json(
      200, brx::e2e::ok_envelope(R"({"total":0,"inserted":0,"existing":0,"items":[]})")));
  BrxEnv env;
  env.set("BRX_BASE_URL", server.base_url());
  store_token(env);
  const std::string toml =
      "problem = \"P\"\nroute = \"r\"\nfactors = []\n[strategy]\n[runtime]\n[model_config]\n[post_process]\n";
  const auto r = env.run({"strategy", "register", "/dev/stdin"}, toml);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_NE(server.requests()[0].body.find("route = \\\"r\\\""), std::string::npos) << server.requests()[0].body;
}

}  // namespace
