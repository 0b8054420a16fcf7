// The layout of help and error texts, pinned on a small tree.
#include "cli/parser/help.hpp"
#include "cli/parser/parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brx::cli::parser {
namespace {

// These are the allowed values for weight_type, listed in help as "possible values" in this order.
constexpr std::string_view kWords[] = {"ts", "cs"};
// Because pretty is marked everywhere, it is listed in every command's options. version is listed
// only at the root.
constexpr Arg kRootArgs[] = {
    flag("pretty").everywhere().help("pretty output"),
    flag("version").short_flag('V').help("print versions"),
};
// These rows cover each kind of row: a positional, a repeated positional, an option with a
// default, a required option, an option with a fixed set of values, and a flag.
constexpr Arg kShowArgs[] = {
    positional("code"),
    positional("ids").repeated().help("one or more ids"),
    option("page", Kind::U32).defaults("1"),
    option("max_claims", Kind::U32).required().help("upper bound"),
    option("weight_type").one_of(kWords).help("the weighting"),
    flag("dry_run").help("change nothing"),
};
// An optional positional is shown in brackets, as [NAME], rather than as <NAME>.
constexpr Arg kNoteArgs[] = {positional("name").optional()};
// Only note has a long about, so -h and --help differ only for note.
constexpr Command kGrp[] = {
    leaf("show", "Show about", kShowArgs),
    leaf("note", "Note about", kNoteArgs).long_about("Note about\n\nSecond paragraph."),
};
constexpr Command kTop[] = {group("grp", "Group about", kGrp)};
constexpr Command kApp = program("app", "App about", kRootArgs, kTop);

// Returns whichever text the parse produced. If the parse succeeds it returns "(parsed)", so a
// test that expected a text fails with a readable value.
std::string text_of(std::vector<std::string> argv) {
  auto out = parse(kApp, argv);
  if (auto* h = std::get_if<HelpRequest>(&out)) return h->text;
  if (auto* b = std::get_if<BareGroup>(&out)) return b->text;
  if (auto* f = std::get_if<ParseFailure>(&out)) return f->text;
  return "(parsed)";
}

// Underscores in ids become dashes in option names, and value names are the ids in upper case. The
// required option is placed in the usage line before the positionals. The help column starts two
// spaces after the widest entry, which here is --weight-type <WEIGHT_TYPE>.
TEST(Help, LeafLayout) {
  EXPECT_EQ(text_of({"grp", "show", "-h"}),
            "Show about\n"
            "\n"
            "Usage: app grp show [OPTIONS] --max-claims <MAX_CLAIMS> <CODE> [IDS]...\n"
            "\n"
            "Arguments:\n"
            "  <CODE>\n"
            "  [IDS]...                         one or more ids\n"
            "\n"
            "Options:\n"
            "      --page <PAGE>                [default: 1]\n"
            "      --max-claims <MAX_CLAIMS>    upper bound\n"
            "      --weight-type <WEIGHT_TYPE>  the weighting [possible values: ts, cs]\n"
            "      --dry-run                    change nothing\n"
            "      --pretty                     pretty output\n"
            "  -h, --help                       Print help\n");
  // Without a long about, -h and --help show the same.
  EXPECT_EQ(text_of({"grp", "show", "--help"}), text_of({"grp", "show", "-h"}));
}

// A bare group word gives the same text as its -h, and so does "help grp". The help entry is
// listed after the table's own entries.
TEST(Help, GroupLayoutListsHelpLastAndBareIsShortHelp) {
  const std::string expected =
      "Group about\n"
      "\n"
      "Usage: app grp [OPTIONS] <COMMAND>\n"
      "\n"
      "Commands:\n"
      "  show          Show about\n"
      "  note          Note about\n"
      "  help          Print this message or the help of the given subcommand(s)\n"
      "\n"
      "Options:\n"
      "      --pretty  pretty output\n"
      "  -h, --help    Print help\n";
  EXPECT_EQ(text_of({"grp", "-h"}), expected);
  EXPECT_EQ(text_of({"grp"}), expected);
  EXPECT_EQ(text_of({"help", "grp"}), expected);
}

// The root's usage shows [COMMAND] in brackets, while a group's usage shows <COMMAND>. The root's
// own options are listed at the root and not below it.
TEST(Help, RootShowsItsOwnOptions) {
  const std::string root = text_of({"--help"});
  EXPECT_TRUE(root.starts_with("App about\n\nUsage: app [OPTIONS] [COMMAND]\n")) << root;
  EXPECT_NE(root.find("      --pretty   pretty output\n  -V, --version  print versions\n  -h, --help     Print help\n"),
            std::string::npos)
      << root;
  EXPECT_EQ(text_of({"help"}), root);
  EXPECT_EQ(text_of({"grp", "show", "-h"}).find("--version"), std::string::npos);
}

// With --help, both paragraphs of the long about are kept. With -h, only the short about is shown,
// and the help line points to --help.
TEST(Help, LongAboutKeepsItsParagraphs) {
  EXPECT_EQ(text_of({"grp", "note", "--help"}),
            "Note about\n"
            "\n"
            "Second paragraph.\n"
            "\n"
            "Usage: app grp note [OPTIONS] [NAME]\n"
            "\n"
            "Arguments:\n"
            "  [NAME]\n"
            "\n"
            "Options:\n"
            "      --pretty  pretty output\n"
            "  -h, --help    Print help\n");
  const std::string short_help = text_of({"grp", "note", "-h"});
  EXPECT_TRUE(short_help.starts_with("Note about\n\nUsage:")) << short_help;
  EXPECT_NE(short_help.find("  -h, --help    Print help (see more with '--help')\n"), std::string::npos) << short_help;
}

// An unknown option after the positional gets a tip on using --. A group given only an option gets
// an error listing its subcommands, help included.
TEST(Help, FailureLayout) {
  EXPECT_EQ(text_of({"grp", "show", "C", "--bogus"}),
            "error: unexpected argument '--bogus' found\n"
            "\n"
            "tip: to pass '--bogus' as a value, use '-- --bogus'\n"
            "\n"
            "Usage: app grp show [OPTIONS] --max-claims <MAX_CLAIMS> <CODE> [IDS]...\n"
            "\n"
            "For more information, try '--help'.\n");
  EXPECT_EQ(text_of({"grp", "--pretty"}),
            "error: 'app grp' requires a subcommand but one was not provided\n"
            "\n"
            "  [subcommands: show, note, help]\n"
            "\n"
            "Usage: app grp [OPTIONS] <COMMAND>\n"
            "\n"
            "For more information, try '--help'.\n");
}

// Errors found after parsing are laid out the same way. The command path is walked word by word to
// choose the usage line.
TEST(Help, FailuresFoundAfterParsingUseTheSameForm) {
  const std::vector<std::string> path{"grp", "note"};
  EXPECT_EQ(format_failure(kApp, path, "the following required argument was not provided: name").text,
            "error: the following required argument was not provided: name\n"
            "\n"
            "Usage: app grp note [OPTIONS] [NAME]\n"
            "\n"
            "For more information, try '--help'.\n");
  // Words the tree does not know stop the walk; the usage is the last known command's.
  const std::vector<std::string> unknown{"grp", "gone", "x"};
  const auto f = format_failure(kApp, unknown, "the subcommand 'gone' wasn't recognized");
  EXPECT_EQ(first_line(f.text), "error: the subcommand 'gone' wasn't recognized");
  EXPECT_NE(f.text.find("Usage: app grp [OPTIONS] <COMMAND>\n"), std::string::npos);
}

}  // namespace
}  // namespace brx::cli::parser
