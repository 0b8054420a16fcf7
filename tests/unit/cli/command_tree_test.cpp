// The whole command tree as data: its size, its soundness, and its agreement with
// the records the parse result is converted into.
//
// Counting: the root and every command below it are commands; the root's direct
// subcommands are the top-level commands; every argument row of every command, the
// root's two options included, is an argument, and so is every row with a help text;
// a long about is a command with a long about text. The figures are those of
// SizeOfTheTree alone, so that a new command changes them in one place.
#include "cli/command_records.hpp"
#include "cli/commands/root.hpp"
#include "cli/commands/subcommands.hpp"
#include "cli/parser/check.hpp"
#include "cli/parser/parse.hpp"
#include "cli/parser/values.hpp"
#include "cli/validators.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace brx::cli {
namespace {

using parser::Arg;
using parser::Command;
using Strings = std::vector<std::string>;

struct Tally {
  int commands = 0;
  int arguments = 0;
  int help_texts = 0;
  int long_abouts = 0;
};

void tally(const Command& c, Tally& t) {
  ++t.commands;
  if (!c.long_about_text.empty()) ++t.long_abouts;
  for (const Arg& a : c.args) {
    ++t.arguments;
    if (!a.help_text.empty()) ++t.help_texts;
  }
  for (const Command& sub : c.subcommands) tally(sub, t);
}

// Every command with its words from the root, root first.
void each_command(const Command& c, const std::string& path, const std::function<void(const Command&, const std::string&)>& fn) {
  fn(c, path);
  for (const Command& sub : c.subcommands) each_command(sub, path + " " + std::string(sub.word), fn);
}

TEST(CommandTree, SizeOfTheTree) {
  const Command& root = cli_command();
  Tally t;
  tally(root, t);
  EXPECT_EQ(root.subcommands.size(), 19u);
  EXPECT_EQ(t.commands, 88);
  EXPECT_EQ(t.arguments, 118);
  EXPECT_EQ(t.help_texts, 22);
  EXPECT_EQ(t.long_abouts, 2);
  EXPECT_EQ(strategy_subcommands().size(), 17u);

  Strings with_long_about;
  int without_about = 0;
  each_command(root, "brx", [&](const Command& c, const std::string& path) {
    if (!c.long_about_text.empty()) with_long_about.push_back(path);
    if (c.about.empty()) ++without_about;
  });
  EXPECT_EQ(with_long_about, (Strings{"brx gift create", "brx gift claim"}));
  EXPECT_EQ(without_about, 0);
}

TEST(CommandTree, TreeIsSound) { EXPECT_EQ(parser::check_tree(cli_command()), Strings{}); }

TEST(CommandTree, WordsAndOptionNamesAreUniquePerCommand) {
  each_command(cli_command(), "brx", [](const Command& c, const std::string& path) {
    std::set<std::string_view> words;
    for (const Command& sub : c.subcommands) EXPECT_TRUE(words.insert(sub.word).second) << path << " " << sub.word;
    EXPECT_FALSE(words.contains("help")) << path;
    std::set<std::string> names = {"help"};
    if (path != "brx") names.insert("pretty");  // the global flag is valid everywhere below the root
    std::set<std::string_view> ids;
    for (const Arg& a : c.args) {
      EXPECT_TRUE(ids.insert(a.id).second) << path << " " << a.id;
      if (!a.positional) {
        EXPECT_TRUE(names.insert(parser::long_name(a)).second) << path << " --" << parser::long_name(a);
      }
    }
  });
}

TEST(CommandTree, RecordsAgreeWithTheRows) { EXPECT_EQ(check_command_records(cli_command()), Strings{}); }

// The agreement check itself: each kind of drift between rows and records is caught.
TEST(CommandTree, DriftBetweenRowsAndRecordsIsCaught) {
  const Command& real = cli_command();
  std::vector<Command> top(real.subcommands.begin(), real.subcommands.end());
  auto at = [&](std::string_view word) -> Command& {
    for (Command& c : top) {
      if (c.word == word) return c;
    }
    ADD_FAILURE() << word;
    return top.front();
  };

  // strategy list: page and page_size swapped.
  std::vector<Command> strategy(strategy_subcommands().begin(), strategy_subcommands().end());
  std::vector<Arg> list_args(strategy[0].args.begin(), strategy[0].args.end());
  std::swap(list_args[5], list_args[6]);
  strategy[0].args = list_args;
  at("strategy").subcommands = strategy;

  // symbols --page read as text; calendar loses --only-open.
  std::vector<Arg> symbols_rows(symbols_args().begin(), symbols_args().end());
  symbols_rows[2].kind = parser::Kind::Text;
  at("symbols").args = symbols_rows;
  at("calendar").args = calendar_args().first(3);

  // skills without its last subcommand; whoami made a group.
  at("skills").subcommands = skills_subcommands().first(4);
  at("whoami").shape = parser::Shape::Group;

  const Command drifted = parser::program(real.word, real.about, real.args, top);
  EXPECT_EQ(check_command_records(drifted),
            (Strings{
                "brx symbols: field 'page' cannot hold its argument's values",
                "brx calendar: field 'only_open' has no argument",
                "brx strategy list: field 'page' is bound where the argument is 'page_size'",
                "brx strategy list: field 'page_size' is bound where the argument is 'page'",
                "brx whoami: a leaf record for a group",
                "brx skills: 4 subcommands for 5 records",
            }));
}

// The rows' default texts are the ones the validators hand out: 6 pages, 6 sizes
// and page sizes, 1 expiry.
TEST(CommandTree, DefaultsComeFromOneSource) {
  int pages = 0, sizes = 0, ttls = 0;
  each_command(cli_command(), "brx", [&](const Command& c, const std::string& path) {
    for (const Arg& a : c.args) {
      if (a.id == "page") {
        ++pages;
        EXPECT_EQ(a.default_text, default_page_value()) << path;
      } else if (a.id == "size" || a.id == "page_size") {
        ++sizes;
        EXPECT_EQ(a.default_text, default_size_value()) << path;
      } else if (a.id == "ttl_days") {
        ++ttls;
        EXPECT_EQ(a.default_text, default_ttl_days_value()) << path;
      }
    }
  });
  EXPECT_EQ(pages, 6);
  EXPECT_EQ(sizes, 6);
  EXPECT_EQ(ttls, 1);
  EXPECT_EQ(default_page_value(), "1");
  EXPECT_EQ(default_size_value(), "5");
  EXPECT_EQ(default_ttl_days_value(), "3");
}

std::string help_of(const Strings& argv) {
  auto out = parser::parse(cli_command(), argv);
  EXPECT_TRUE(std::holds_alternative<parser::HelpRequest>(out)) << argv.back();
  return std::holds_alternative<parser::HelpRequest>(out) ? std::get<parser::HelpRequest>(out).text : "";
}

TEST(CommandTree, LongAboutsShowUnderLongHelpOnly) {
  const std::string warning = "⚠️ 码本身就是这些策略的访问凭证：拿到码的人不需要别的授权就能领走完整定义， "
                              "且**发出即不可撤回地披露**（`revoke` 只挡得住还没领的人）。\n";
  const std::string create_head = "发赠予码（写，不重试）：POST /research/gifts\n\n" + warning;
  EXPECT_TRUE(help_of({"gift", "create", "--help"}).starts_with(create_head));
  EXPECT_TRUE(help_of({"help", "gift", "create"}).starts_with(create_head));
  const std::string short_help = help_of({"gift", "create", "-h"});
  EXPECT_TRUE(short_help.starts_with("发赠予码（写，不重试）：POST /research/gifts\n")) << short_help;
  EXPECT_EQ(short_help.find("⚠️"), std::string::npos) << short_help;
  EXPECT_TRUE(help_of({"gift", "claim", "--help"})
                  .starts_with("领取（写，不重试）：POST /research/gifts/{gift_code}/claim\n\n副本落进自己的实盘库"));
  // Every other command shows its about under --help too.
  EXPECT_TRUE(help_of({"gift", "revoke", "--help"})
                  .starts_with("撤回自己发出的码（写，不重试）：DELETE /research/gifts/{gift_code}\n\n"));
}

TEST(CommandTree, ValueNamesAndHelpTexts) {
  const std::string gift = help_of({"gift", "create", "--help"});
  EXPECT_NE(gift.find("--strategy <CODE>"), std::string::npos) << gift;
  EXPECT_NE(gift.find("[default: 3]"), std::string::npos) << gift;
  const std::string reg = help_of({"strategy", "register", "--help"});
  EXPECT_NE(reg.find("[FILE]..."), std::string::npos) << reg;
  EXPECT_NE(reg.find("待登记的 JSON/TOML 文件；不传则读取 stdin（单份定义）"), std::string::npos) << reg;
  const std::string problems = help_of({"problem", "list", "--help"});
  EXPECT_NE(problems.find("--type <PROBLEM_TYPE>"), std::string::npos) << problems;
  const std::string latest = help_of({"strategy", "latest-positions", "--help"});
  EXPECT_NE(latest.find("ts = 时序策略逐标的最新权重；cs = 截面策略最新完整截面"), std::string::npos) << latest;
  // The listing of a group follows its table.
  const std::string strategy = help_of({"strategy", "--help"});
  std::size_t from = 0;
  for (const Command& c : strategy_subcommands()) {
    const auto found = strategy.find("\n  " + std::string(c.word) + " ", from);
    ASSERT_NE(found, std::string::npos) << c.word << "\n" << strategy;
    from = found + 1;
  }
}

}  // namespace
}  // namespace brx::cli
