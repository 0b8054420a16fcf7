// Sources without end, or of the wrong kind, through the built program: each source
// brx reads whole is refused one byte past its cap, with a text naming the source
// and the cap, before anything is sent; the credentials file is read only when it
// is a regular file. A run that hung or filled memory would fail the harness's
// own deadline instead.
#include "command_rows.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace brx::e2e;

// Refused on standard input read from /dev/zero.
Row endless_stdin(std::string name, std::vector<std::string> args, std::string err_line) {
  return {.name = std::move(name),
          .args = std::move(args),
          .stdin_file = "/dev/zero",
          .exit_code = 2,
          .err_line = std::move(err_line)};
}

TEST(EndlessInput, EachSourceIsRefusedPastItsCapWithNothingSent) {
  const std::string definition_cap = args_line("读取 stdin 失败: 内容超过 4 MiB 上限");
  const std::string body_cap = args_line("读取 stdin 失败: 内容超过 1 MiB 上限");
  const std::string small_cap = args_line("读取 stdin 失败: 内容超过 64 KiB 上限");
  run_rows({
      {.name = "a definition file",
       .args = {"strategy", "register", "/dev/zero"},
       .exit_code = 2,
       .err_line = args_line("读取策略文件 /dev/zero 失败: 内容超过 4 MiB 上限")},
      {.name = "a definition file after a good one",
       .args = {"strategy", "register", "/dev/null", "/dev/zero"},
       .exit_code = 2,
       .err_line = args_line("读取策略文件 /dev/zero 失败: 内容超过 4 MiB 上限")},
      endless_stdin("a definition on stdin", {"strategy", "register"}, definition_cap),
      endless_stdin("a route body", {"route", "create"}, body_cap),
      endless_stdin("a problem body", {"problem", "create"}, body_cap),
      endless_stdin("a portfolio definition", {"portfolio", "create"}, body_cap),
      endless_stdin("a memo", {"strategy", "memo", "S1"}, small_cap),
      endless_stdin("the token of auth set", {"auth", "set"}, small_cap),
      endless_stdin("the token of auth add", {"auth", "add", "y"}, small_cap),
  });
}

TEST(EndlessInput, TheCredentialsFileIsReadOnlyWhenItIsARegularFile) {
  // The credentials file replaced by what `make` puts at its path.
  const auto in_place_of_credentials = [](std::function<void(const fs::path&)> make) {
    return [make](const BrxEnv& env) {
      fs::create_directories(env.credentials_file().parent_path());
      make(env.credentials_file());
    };
  };
  const auto fifo = in_place_of_credentials([](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); });
  const std::string not_regular = internal_line("读取 credentials 失败: not a regular file");
  // A named pipe in a folder is a POSIX thing; wine shows one to a Windows program as a
  // pipe without any file information. A link to /dev/zero is a character device to it,
  // as a Windows device is.
  const std::string named_pipe = "a named pipe in the file system";
  run_rows({
      {.name = "a link to /dev/zero",
       .args = {"auth", "list"},
       .setup = in_place_of_credentials([](const fs::path& p) { fs::create_symlink("/dev/zero", p); }),
       .token = std::nullopt,
       .exit_code = 6,
       .err_line = not_regular},
      {.name = "a named pipe nobody writes to",
       .posix_only = named_pipe,
       .args = {"whoami"},
       .setup = fifo,
       .token = std::nullopt,
       .exit_code = 6,
       .err_line = not_regular},
      {.name = "a named pipe, for a command that saves",
       .posix_only = named_pipe,
       .args = {"auth", "use", "x"},
       .setup = fifo,
       .token = std::nullopt,
       .exit_code = 6,
       .err_line = not_regular},
      {.name = "a regular file one byte past the cap",
       .args = {"auth", "status"},
       .setup = in_place_of_credentials([](const fs::path& p) {
         std::ofstream(p) << "tok-legacy";
         fs::resize_file(p, 8 * 1024 * 1024 + 1);  // sparse: costs no disk
       }),
       .token = std::nullopt,
       .exit_code = 6,
       .err_line = internal_line("读取 credentials 失败: 内容超过 8 MiB 上限")},
  });
}

// Files each within their own cap still may not be held all at once: the batch has a
// total, and the file that passes it is the one named. Sparse files keep the disk free.
TEST(EndlessInput, DefinitionFilesTogetherHaveACap) {
  std::vector<std::string> args{"strategy", "register"};
  for (int i = 0; i < 5; ++i) args.push_back(std::string(kHome) + "/def" + std::to_string(i) + ".json");
  run_row({.name = "five files of 4 MiB",
           .args = args,
           .setup =
               [](const BrxEnv& env) {
                 for (int i = 0; i < 5; ++i) {
                   const fs::path file = env.home() / ("def" + std::to_string(i) + ".json");
                   std::ofstream{file};
                   fs::resize_file(file, 4u << 20);
                 }
               },
           .exit_code = 2,
           .err_line = args_line("读取策略文件 " + args.back() + " 失败: 各文件合计内容超过 16 MiB 上限")});
}

// Within the cap, a named file may still be a pipe: the definition arrives through /dev/stdin.
TEST(EndlessInput, ADefinitionFileMayBeAPipe) {
  if (under_wine()) {
    GTEST_SKIP() << "/dev/stdin is a Unix name; under wine the file is opened by wine's server, whose input it is";
  }
  const std::string toml =
      "problem = \"P\"\nroute = \"r\"\nfactors = []\n[strategy]\n[runtime]\n[model_config]\n[post_process]\n";
  const std::string empty_result = R"({"total":0,"inserted":0,"existing":0,"items":[]})";
  run_row({.args = {"strategy", "register", "/dev/stdin"},
           .stdin_text = toml,
           .replies = {Reply::json(200, envelope(empty_result))},
           .seen = {{"POST", "/open/v1/research/strategy-imports",
                     R"({"tomls":["problem = \"P\"\nroute = \"r\"\nfactors = []\n[strategy]\n[runtime]\n)"
                     R"([model_config]\n[post_process]\n"]})",
                     kJson}},
           .out = empty_result + "\n"});
}

}  // namespace
