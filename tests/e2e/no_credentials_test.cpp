// Every command that builds a client looks for the credentials first: without them
// it stops with the same error line before it reads an argument or its standard
// input, and nothing is sent, whatever else is wrong with the command line.
#include "command_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

const std::string kNoCredentials = credentials_line("缺少 credentials");

struct Line {
  std::vector<std::string> args;
  std::string stdin_text{};
  bool read_only = false;
};

TEST(NoCredentials, ComeBeforeArgumentsAndNothingIsSent) {
  const std::string definition = R"({"portfolio_code":"P9","candidate_strategies":["S1"]})";
  const Line lines[] = {
      {{"whoami"}},
      {{"markets"}},
      {{"route", "adopted"}},
      {{"route", "create"}},
      {{"problem", "create"}, "[]"},
      {{"problem", "get", " "}},
      {{"problem", "delete", " "}, "", true},
      {{"mine", "start", "--route", " "}},
      {{"mine", "poll"}},
      {{"explore", "get", " "}},
      {{"explore", "runs", "--page", "0"}},
      {{"factor-routes", "delete", " "}},
      {{"gift", "claim", "bad"}},
      {{"factor", "list", "--page", "0"}},
      {{"factor", "get", " "}},
      {{"factor", "delete", " "}},
      {{"mining", "factors", " ", "--page", "0"}},
      {{"experiment", "delete", " ", " "}},
      {{"strategy", "list", "--page", "0"}},
      {{"strategy", "get", "  "}},
      {{"strategy", "trades", "X", "--kind", "bad"}},
      {{"strategy", "kline", "", ""}},
      {{"strategy", "latest-positions", "--weight-type", "ts"}},
      {{"strategy", "tag-rm", "X", "t"}},
      {{"portfolio", "get", "  "}, R"({"code":"P9"})"},
      {{"portfolio", "create"}, R"({"code":"P9"})"},
      {{"portfolio", "create"}, definition},
      {{"portfolio", "list"}, R"({"code":"P9"})"},
  };
  for (const auto& line : lines) {
    run_row({.args = line.args,
             .stdin_text = line.stdin_text,
             .token = std::nullopt,
             .exit_code = 3,
             .err_line = kNoCredentials,
             .read_only = line.read_only});
  }
}

}  // namespace
