// The program's own tree: its shape, its texts and the results the driver tells apart.
#include "cli/commands/root.hpp"
#include "cli/parser/check.hpp"
#include "cli/parser/help.hpp"
#include "cli/parser/parse.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace brx::cli {
namespace {

using parser::BareGroup;
using parser::HelpRequest;
using parser::Matches;
using parser::ParseFailure;
using parser::Shape;
using Strings = std::vector<std::string>;

// Every test here parses against the program's real tree.
parser::ParseOutcome parse(Strings argv) { return parser::parse(cli_command(), argv); }

TEST(RootCommand, TreeIsSound) { EXPECT_EQ(parser::check_tree(cli_command()), Strings{}); }

// The top-level words must appear in exactly this order. The five words in `leaves` must be
// leaves, every other word a group, and each needs a non-empty about. The root is a program with
// an about and no long about.
TEST(RootCommand, NineteenTopLevelCommandsInOrder) {
  const Strings words = {"markets", "symbols",  "calendar",   "route",   "problem", "mine",      "explore",
                         "factor",  "factor-routes", "mining", "strategy", "experiment", "promote", "gift",
                         "portfolio", "whoami", "update",    "auth",    "skills"};
  const Strings leaves = {"markets", "symbols", "calendar", "whoami", "update"};
  const auto& root = cli_command();
  EXPECT_EQ(root.word, "brx");
  EXPECT_EQ(root.shape, Shape::Program);
  EXPECT_EQ(root.about, "Borealix开放平台执行器（面向 AI agent）：市场数据只读查询 + 策略业务创建/触发");
  EXPECT_TRUE(root.long_about_text.empty());
  ASSERT_EQ(root.subcommands.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& c = root.subcommands[i];
    EXPECT_EQ(c.word, words[i]);
    const bool is_leaf = std::find(leaves.begin(), leaves.end(), words[i]) != leaves.end();
    EXPECT_EQ(c.shape, is_leaf ? Shape::Leaf : Shape::Group) << words[i];
    EXPECT_FALSE(c.about.empty()) << words[i];
  }
  // cli_command hands back a reference to one shared tree, not a fresh build for each call.
  EXPECT_EQ(&cli_command(), &root);  // a second build hands back the same tree
}

TEST(RootCommand, GlobalOptions) {
  // On anything but a match, it records the failure and returns a default Matches, so the checks
  // that follow still run.
  auto m = [](Strings argv) {
    auto out = parse(argv);
    EXPECT_TRUE(std::holds_alternative<Matches>(out)) << argv.size();
    return std::holds_alternative<Matches>(out) ? std::get<Matches>(out) : Matches{};
  };
  const Matches none = m({});
  EXPECT_TRUE(none.command_path.empty());
  EXPECT_EQ(none.flag("pretty"), false);
  EXPECT_EQ(none.flag("version"), false);
  const Matches pretty = m({"--pretty"});
  EXPECT_EQ(pretty.flag("pretty"), true);
  EXPECT_TRUE(pretty.command_path.empty());
  const Matches v = m({"-V", "markets"});
  EXPECT_EQ(v.flag("version"), true);
  EXPECT_EQ(v.command_path, Strings{"markets"});
  EXPECT_EQ(m({"--version", "whoami"}).flag("version"), true);
  EXPECT_EQ(m({"update", "--pretty"}).flag("pretty"), true);

  // Returns the first line of a failure, or an empty string after recording that the parse did not
  // fail.
  auto first = [](Strings argv) {
    auto out = parse(argv);
    EXPECT_TRUE(std::holds_alternative<ParseFailure>(out));
    return std::holds_alternative<ParseFailure>(out) ? std::string(parser::first_line(std::get<ParseFailure>(out).text))
                                                     : std::string();
  };
  EXPECT_EQ(first({"markets", "--version"}), "error: unexpected argument '--version' found");
  EXPECT_EQ(first({"whoami", "-V"}), "error: unexpected argument '-V' found");
  EXPECT_EQ(first({"whoami", "extra"}), "error: unexpected argument 'extra' found");
  EXPECT_EQ(first({"strategy", "--pretty"}),
            "error: 'brx strategy' requires a subcommand but one was not provided");
}

// Every group is taken from the table itself, so a group added later is checked without editing
// the test. A bare group answers with exactly its about as the first line.
TEST(RootCommand, EveryGroupGivenBareAnswersWithItsAbout) {
  for (const auto& c : cli_command().subcommands) {
    if (c.shape != Shape::Group) continue;
    auto out = parse({std::string(c.word)});
    ASSERT_TRUE(std::holds_alternative<BareGroup>(out)) << c.word;
    EXPECT_EQ(parser::first_line(std::get<BareGroup>(out).text), c.about);
  }
  auto out = parse({"strategy"});
  ASSERT_TRUE(std::holds_alternative<BareGroup>(out));
  EXPECT_EQ(parser::first_line(std::get<BareGroup>(out).text), "实盘策略（研究面读 + 实盘写）：库/详情/富读 + 状态/标签");
}

// The root help starts with the about and lays out each global option at a fixed indent. It lists
// the subcommands in table order, with `help` added last. Each word is searched for after the
// previous one, so the order is checked as well. `help` and `-h` give the same text as `--help`,
// since the root has no long about.
TEST(RootCommand, RootHelp) {
  auto out = parse({"--help"});
  ASSERT_TRUE(std::holds_alternative<HelpRequest>(out));
  const std::string& text = std::get<HelpRequest>(out).text;
  EXPECT_EQ(parser::first_line(text), cli_command().about);
  EXPECT_NE(text.find("      --pretty   人类排障用的美化输出（agent 勿用；不改变字段与结构）\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  -V, --version  输出 CLI 与契约版本的 JSON\n"), std::string::npos) << text;
  // The listing follows the table order, `help` last.
  std::size_t at = 0;
  for (const auto& c : cli_command().subcommands) {
    const auto found = text.find("\n  " + std::string(c.word) + " ", at);
    ASSERT_NE(found, std::string::npos) << c.word;
    at = found + 1;
  }
  EXPECT_NE(text.find("\n  help ", at), std::string::npos);
  for (const Strings& argv : {Strings{"help"}, Strings{"-h"}}) {
    auto again = parse(argv);
    ASSERT_TRUE(std::holds_alternative<HelpRequest>(again));
    EXPECT_EQ(std::get<HelpRequest>(again).text, text);
  }
}

}  // namespace
}  // namespace brx::cli
