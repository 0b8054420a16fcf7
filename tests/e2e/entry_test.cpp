// The program's entry: version, help, parse failures, each as one document or one
// error line with the exit code of its action. Nothing here builds a client, so
// nothing is sent.
#include "command_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

TEST(Entry, VersionAndMissingCommand) {
  const std::string version = "{\"cli\":\"0.1.20\",\"contract\":\"2.15\"}\n";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  };
  const Case cases[] = {
      {{"--version"}, 0, version, ""},
      {{"-V"}, 0, version, ""},
      {{"--version", "markets"}, 0, version, ""},
      {{"--pretty", "--version", "strategy", "list", "--page", "0"}, 0, version, ""},
      {{}, 2, "", args_line("缺少子命令；见 `brx --help`")},
      {{"--pretty"}, 2, "", args_line("缺少子命令；见 `brx --help`")},
      {{"markets", "--version"}, 2, "", args_line("error: unexpected argument '--version' found")},
      {{"--bogus"}, 2, "", args_line("error: unexpected argument '--bogus' found")},
      {{"strategy"}, 2, "", args_line("实盘策略（研究面读 + 实盘写）：库/详情/富读 + 状态/标签")},
  };
  for (const auto& c : cases) {
    run_row({.args = c.args, .token = std::nullopt, .exit_code = c.code, .out = c.out, .err_line = c.err});
  }
}

TEST(Entry, HelpGoesToStdoutWithExitZero) {
  for (const char* word : {"-h", "--help", "help"}) {
    run_row({.args = {word},
             .token = std::nullopt,
             .out = std::nullopt,
             .out_starts = "Borealix开放平台执行器（面向 AI agent）：市场数据只读查询 + 策略业务创建/触发\n",
             .out_has = {"Usage: brx [OPTIONS] [COMMAND]", "\n  skills  "},
             .out_lacks = {"\x1b"}});
  }
}

TEST(Entry, ParseFailureReportsOnlyTheFirstLine) {
  // A value starting with "-" is never a separate value; the usage lines never show.
  run_row(
      {.args = {"symbols", "--page", "-1"},
       .token = std::nullopt,
       .exit_code = 2,
       .err_starts = R"({"error":{"kind":"args","action":"fix_params","message":"error: )",
       .err_lacks = {"Usage"},
       .after = [](const BrxEnv&, const RunResult& r) { EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1); }});
}

}  // namespace
