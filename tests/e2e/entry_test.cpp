// The program's entry: version, help, parse failures, each as one document or one
// error line with the exit code of its action.
#include "brx_process.hpp"

#include <gtest/gtest.h>

namespace {

using brx::e2e::BrxEnv;

std::string error_line(const std::string& message) {
  return R"({"error":{"kind":"args","action":"fix_params","message":")" + message + "\"}}\n";
}

TEST(Entry, VersionAndMissingCommand) {
  BrxEnv env;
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
      {{"--pretty", "--version", "markets"}, 0, version, ""},
      {{}, 2, "", error_line("缺少子命令；见 `brx --help`")},
      {{"--pretty"}, 2, "", error_line("缺少子命令；见 `brx --help`")},
      {{"markets", "--version"}, 2, "", error_line("error: unexpected argument '--version' found")},
      {{"--bogus"}, 2, "", error_line("error: unexpected argument '--bogus' found")},
      {{"strategy"}, 2, "", error_line("实盘策略（研究面读 + 实盘写）：库/详情/富读 + 状态/标签")},
  };
  for (const auto& c : cases) {
    auto r = env.run(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(r.exit_code, c.code) << joined;
    EXPECT_EQ(r.out, c.out) << joined;
    EXPECT_EQ(r.err, c.err) << joined;
  }
}

TEST(Entry, HelpGoesToStdoutWithExitZero) {
  BrxEnv env;
  for (const char* word : {"-h", "--help", "help"}) {
    const std::vector<std::string> args{word};
    auto r = env.run(args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Borealix开放平台执行器（面向 AI agent）：市场数据只读查询 + 策略业务创建/触发\n", 0), 0u);
    EXPECT_NE(r.out.find("Usage: brx [OPTIONS] [COMMAND]"), std::string::npos);
    EXPECT_NE(r.out.find("\n  skills  "), std::string::npos);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  }
}

TEST(Entry, ParseFailureReportsOnlyTheFirstLine) {
  BrxEnv env;
  // A value starting with "-" is never a separate value; the usage lines never show.
  auto r = env.run({"symbols", "--page", "-1"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  EXPECT_EQ(r.err.find("Usage"), std::string::npos);
  EXPECT_EQ(r.err.rfind(R"({"error":{"kind":"args","action":"fix_params","message":"error: )", 0), 0u);
}

}  // namespace
