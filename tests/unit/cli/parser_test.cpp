// The parser's rules, proven on a small tree that has one command for each kind of
// argument and each shape of command.
#include "cli/parser/check.hpp"
#include "cli/parser/command.hpp"
#include "cli/parser/parse.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brx::cli::parser {
namespace {

// The closed set of words for the `kind` option; the refusal for `--kind TS` lists them as "ts,
// cs", in this order.
constexpr std::string_view kKinds[] = {"ts", "cs"};

// `pretty` is marked everywhere, so the root and every command below it accept it. `version` is
// not marked, so it is taken only before the first command word: `plain -V` fails while `-V plain`
// parses.
constexpr Arg kRootArgs[] = {
    flag("pretty").everywhere().help("pretty output"),
    flag("version").short_flag('V').help("print versions"),
};
// A required positional, an option without default and a flag. The tests spell the flag's
// snake_case id `only_open` on the command line as `--only-open`.
constexpr Arg kCalArgs[] = {
    positional("exchange"),
    option("start"),
    flag("only_open"),
};
// Defaults are written as text and read with the option's own kind, so a parse that leaves them
// out still holds u32(1) for page and u8(3) for ttl. `pos_min` and `kind` have no default, so they
// are absent when not given. `max_claims` must be given.
constexpr Arg kNumsArgs[] = {
    option("page", Kind::U32).defaults("1"),
    option("ttl", Kind::U8).defaults("3").help("days"),
    option("pos_min", Kind::F64),
    option("kind").one_of(kKinds),
    option("max_claims", Kind::U32).required(),
};
// Each repeated argument collects every occurrence into one list value. When none is given, the
// value is an empty list, not an absent id. `shown_as` changes the placeholder in messages, as in
// `--strategy <CODE>`.
constexpr Arg kListsArgs[] = {
    option("strategy").repeated().shown_as("CODE"),
    positional("ids").repeated(),
};
// A repeated positional of kind Path; `Matches::paths` later returns its values as filesystem
// paths.
constexpr Arg kFilesArgs[] = {positional("files", Kind::Path).repeated().shown_as("FILE")};
// `named` changes only the command-line spelling. The value is still found under the id
// `problem_type`, and `--problem-type` is refused as unknown.
constexpr Arg kRenamedArgs[] = {option("problem_type").named("type")};
// A required positional followed by an optional one; check_tree reports the reverse order.
constexpr Arg kPairArgs[] = {positional("code"), positional("name").optional()};
constexpr Arg kGrpListArgs[] = {option("status"), flag("with_metrics")};
// `login` takes a name, an account and a flag. Any other word makes the failure's first line the
// refusal below, and the word itself is never printed.
constexpr Arg kLoginArgs[] = {positional("name"), option("account"), flag("replace")};
constexpr std::string_view kLoginRefusal = "no word of yours is shown";

// A group nested inside a group, so bare and help behaviour can be checked two levels down.
constexpr Command kInner[] = {leaf("deep", "Deep about")};
constexpr Command kGrp[] = {
    leaf("list", "List about", kGrpListArgs),
    leaf("create", "Create about").long_about("Create about\n\nWarning paragraph."),
    group("inner", "Inner about", kInner),
};
// One command for each case the tests cover: a leaf without arguments, leaves with each kind of
// argument, a refusing leaf, a group with children and a group with none.
constexpr Command kTop[] = {
    leaf("plain", "Plain about"),
    leaf("cal", "Cal about", kCalArgs),
    leaf("nums", "Nums about", kNumsArgs),
    leaf("lists", "Lists about", kListsArgs),
    leaf("files", "Files about", kFilesArgs),
    leaf("renamed", "Renamed about", kRenamedArgs),
    leaf("pair", "Pair about", kPairArgs),
    leaf("login", "Login about", kLoginArgs).refuses_unquoted(kLoginRefusal),
    group("grp", "Group about", kGrp),
    group("empty", "Empty about"),
};
// The root program: its own args are the two globals, and its subcommands are the table above.
constexpr Command kApp = program("app", "App about", kRootArgs, kTop);

// Names which alternative of ParseOutcome a case expects: Matches, HelpRequest, BareGroup or
// ParseFailure.
enum class Outcome { Ok, Help, Bare, Fail };

// One table row: the arguments after the program word and what parse must answer to them.
struct Case {
  std::vector<std::string> argv;
  Outcome outcome;
  // Ok: the expected command path. Otherwise unused.
  std::vector<std::string> path = {};
  // Ok: expected values by id; std::nullopt means "no value". Help/Bare/Fail: a
  // substring the first line must contain.
  std::vector<std::pair<std::string, std::optional<Value>>> values = {};
  std::string first_line_has = {};
};

using V = std::optional<Value>;
using Strings = std::vector<std::string>;
// Shorthands that build optional Values, so a case's expected values read as data. `none` asks
// that the id be absent from the Matches.
V text(const char* s) { return Value(std::string(s)); }
V u32(std::uint32_t x) { return Value(x); }
V u8(std::uint8_t x) { return Value(x); }
V f64(double x) { return Value(x); }
V yes() { return Value(true); }
V no() { return Value(false); }
V list(Strings s) { return Value(std::move(s)); }
const V none = std::nullopt;

// With no values given, an Ok case checks only the command path.
Case ok(Strings argv, Strings path, std::vector<std::pair<std::string, V>> values = {}) {
  return {std::move(argv), Outcome::Ok, std::move(path), std::move(values)};
}
Case fails(Strings argv, std::string has) { return {std::move(argv), Outcome::Fail, {}, {}, std::move(has)}; }
Case helps(Strings argv, std::string has) { return {std::move(argv), Outcome::Help, {}, {}, std::move(has)}; }
Case bare(Strings argv, std::string has) { return {std::move(argv), Outcome::Bare, {}, {}, std::move(has)}; }

// Each argument is bracketed so empty or space-bearing ones show in the trace. For example,
// {"--start=", " 1"} becomes "app [--start=] [ 1]".
std::string describe(const Strings& argv) {
  std::string s = "app";
  for (auto& a : argv) s += " [" + a + "]";
  return s;
}

// Parses the case's argv against kApp. An Ok case compares the command path and each listed value
// and then returns. Every other outcome first checks the alternative, then that the first line of
// its text holds the expected substring, and that no ESC byte appears anywhere in the text.
void expect_case(const Case& c) {
  SCOPED_TRACE(describe(c.argv));
  const ParseOutcome out = parse(kApp, c.argv);
  const std::string* text = nullptr;
  switch (c.outcome) {
    case Outcome::Ok: {
      const auto* m = std::get_if<Matches>(&out);
      // When the parse was not a match, the failure text is printed so the broken case explains
      // itself.
      ASSERT_NE(m, nullptr) << (std::holds_alternative<ParseFailure>(out) ? std::get<ParseFailure>(out).text : "");
      EXPECT_EQ(m->command_path, c.path);
      for (const auto& [id, want] : c.values) {
        const Value* got = m->find(id);
        // An expected nullopt means the id must not be in the Matches at all; a false flag is a
        // present value, not an absent one.
        if (!want) {
          EXPECT_EQ(got, nullptr) << id;
        } else {
          // ASSERT ends the case here when the id is missing, before `*got` is read.
          ASSERT_NE(got, nullptr) << id;
          EXPECT_EQ(*got, *want) << id;
        }
      }
      return;
    }
    case Outcome::Help: {
      const auto* h = std::get_if<HelpRequest>(&out);
      ASSERT_NE(h, nullptr);
      text = &h->text;
      break;
    }
    case Outcome::Bare: {
      const auto* b = std::get_if<BareGroup>(&out);
      ASSERT_NE(b, nullptr);
      text = &b->text;
      break;
    }
    case Outcome::Fail: {
      const auto* f = std::get_if<ParseFailure>(&out);
      ASSERT_NE(f, nullptr);
      text = &f->text;
      break;
    }
  }
  // Only the first line is matched; the lines after it hold usage and tips that the tests check
  // elsewhere.
  EXPECT_NE(first_line(*text).find(c.first_line_has), std::string_view::npos) << *text;
  // No text may carry a terminal escape, whether it came from the parser's own styling or from an
  // argument echoed back.
  EXPECT_EQ(text->find('\x1b'), std::string::npos) << "escape code in: " << *text;
}

// check_tree returns one text per broken rule; an empty list means the tree passes every check.
TEST(Parser, TestTreeIsSound) { EXPECT_EQ(check_tree(kApp), std::vector<std::string>{}); }

// Globals and command words: `pretty` may appear at any level but only once in total, and
// `version` only before the first command word. Absent flags read as false. A lone `--` at the
// root leaves an empty path, while any word after `--` is an argument, not a command word. Short
// flags cannot be bundled, as `-Vh` shows.
TEST(Parser, RootGlobalsAndCommandWords) {
  const Case cases[] = {
      ok({}, {}, {{"pretty", no()}, {"version", no()}}),
      ok({"--pretty"}, {}, {{"pretty", yes()}, {"version", no()}}),
      ok({"-V", "plain"}, {"plain"}, {{"version", yes()}, {"pretty", no()}}),
      ok({"--version", "grp", "list"}, {"grp", "list"}, {{"version", yes()}}),
      ok({"grp", "list", "--pretty"}, {"grp", "list"}, {{"pretty", yes()}}),
      ok({"grp", "--pretty", "list"}, {"grp", "list"}, {{"pretty", yes()}}),
      ok({"--pretty", "grp", "inner", "deep"}, {"grp", "inner", "deep"}, {{"pretty", yes()}}),
      ok({"--"}, {}),
      fails({"grp", "list", "--version"}, "error: unexpected argument '--version' found"),
      fails({"plain", "-V"}, "unexpected argument '-V' found"),
      fails({"--pretty", "grp", "list", "--pretty"}, "the argument '--pretty' cannot be used multiple times"),
      fails({"-V", "--version"}, "the argument '--version' cannot be used multiple times"),
      fails({"-Vh"}, "unexpected argument '-Vh' found"),
      fails({"-x"}, "unexpected argument '-x' found"),
      fails({"--pretty=true"}, "unexpected value 'true' for '--pretty' found"),
      fails({"nope"}, "error: unrecognized subcommand 'nope'"),
      fails({"--", "plain"}, "unexpected argument 'plain' found"),
      fails({"plain", "help"}, "unexpected argument 'help' found"),
      fails({"plain", "extra"}, "unexpected argument 'extra' found"),
  };
  for (const auto& c : cases) expect_case(c);
}

// A group given no words after its own answers BareGroup with its about. Any argument placed after
// the group word, even a global flag or `--`, turns this into a failure that asks for a
// subcommand. `--pretty grp` is still bare because the flag sits before the group word.
TEST(Parser, GroupsNeedASubcommandAndAnswerBareWithTheirAbout) {
  const Case cases[] = {
      bare({"grp"}, "Group about"),
      bare({"--pretty", "grp"}, "Group about"),  // the group itself got no argument
      bare({"grp", "inner"}, "Inner about"),
      bare({"empty"}, "Empty about"),
      fails({"grp", "--pretty"}, "error: 'app grp' requires a subcommand but one was not provided"),
      fails({"grp", "inner", "--pretty"}, "'app grp inner' requires a subcommand"),
      fails({"grp", "--"}, "'app grp' requires a subcommand"),
      fails({"grp", "--", "list"}, "unexpected argument 'list' found"),
      fails({"grp", "nope"}, "unrecognized subcommand 'nope'"),
      fails({"empty", "x"}, "unrecognized subcommand 'x'"),
      fails({"empty", "--pretty"}, "'app empty' requires a subcommand"),
  };
  for (const auto& c : cases) expect_case(c);
  // The bare text's first line is the about itself, with nothing before it.
  auto out = parse(kApp, Strings{"grp"});
  ASSERT_TRUE(std::holds_alternative<BareGroup>(out));
  EXPECT_EQ(first_line(std::get<BareGroup>(out).text), "Group about");
}

// Help comes as `-h`, `--help` or the `help` word, at any level, and `help` may be followed by a
// command path. Arguments are read from left to right, and the first one that decides the outcome
// wins: `cal -h --bogus` is help, `cal --bogus -h` is a failure. Help also comes before the check
// for required arguments. After `--`, `-h` is plain data.
TEST(Parser, HelpRequests) {
  const Case cases[] = {
      helps({"-h"}, "App about"),
      helps({"--help"}, "App about"),
      helps({"help"}, "App about"),
      helps({"--pretty", "help"}, "App about"),
      helps({"grp", "-h"}, "Group about"),
      helps({"grp", "help"}, "Group about"),
      helps({"grp", "list", "-h"}, "List about"),
      helps({"help", "grp", "inner", "deep"}, "Deep about"),
      helps({"grp", "help", "inner"}, "Inner about"),
      helps({"help", "help"}, "Print this message or the help of the given subcommand(s)"),
      helps({"cal", "-h", "--bogus"}, "Cal about"),   // the first argument that decides wins
      helps({"cal", "-h"}, "Cal about"),             // before a missing required argument
      helps({"empty", "help"}, "Empty about"),
      fails({"cal", "--bogus", "-h"}, "unexpected argument '--bogus' found"),
      fails({"--help=x"}, "unexpected value 'x' for '--help' found"),
      fails({"help", "nope"}, "unrecognized subcommand 'nope'"),
      fails({"help", "plain", "x"}, "unexpected argument 'x' found"),
      fails({"help", "--pretty"}, "unexpected argument '--pretty' found"),
      ok({"cal", "--", "-h"}, {"cal"}, {{"exchange", text("-h")}}),
  };
  for (const auto& c : cases) expect_case(c);
}

// `--help`, in any of its forms, shows the long about when a command has one. `-h` shows only the
// about and adds a line pointing to `--help`. A command without a long about shows its about under
// `--help` too.
TEST(Parser, LongAboutOnlyForLongHelp) {
  auto help_text = [](Strings argv) {
    auto out = parse(kApp, argv);
    EXPECT_TRUE(std::holds_alternative<HelpRequest>(out)) << describe(argv);
    return std::holds_alternative<HelpRequest>(out) ? std::get<HelpRequest>(out).text : std::string();
  };
  for (const Strings& argv : {Strings{"grp", "create", "--help"}, Strings{"help", "grp", "create"},
                              Strings{"grp", "help", "create"}}) {
    const std::string t = help_text(argv);
    // The expected layout: the long about, a blank line, then the usage line, with `[OPTIONS]`
    // even though `create` has no arguments of its own.
    EXPECT_TRUE(t.starts_with("Create about\n\nWarning paragraph.\n\nUsage: app grp create [OPTIONS]\n")) << t;
  }
  const std::string short_help = help_text({"grp", "create", "-h"});
  EXPECT_TRUE(short_help.starts_with("Create about\n\nUsage:")) << short_help;
  EXPECT_EQ(short_help.find("Warning paragraph."), std::string::npos);
  EXPECT_NE(short_help.find("Print help (see more with '--help')"), std::string::npos);
  // Without a long about, --help shows the about.
  EXPECT_TRUE(help_text({"grp", "list", "--help"}).starts_with("List about\n\n"));
}

// A value given with `=` is taken as it stands, even when empty, negative or holding another `=`.
// A value given as the next word is refused when it starts with `-`, which covers "-1", "-", "--"
// and other options. A bare `-` is an ordinary positional. After `--`, a word goes to the first
// open positional. Once `exchange` is filled, the same word is an extra argument instead.
TEST(Parser, OptionValuesAndPositionals) {
  const Case cases[] = {
      fails({"cal"}, "error: the following required argument was not provided: <EXCHANGE>"),
      ok({"cal", "SSE", "--only-open"}, {"cal"},
         {{"exchange", text("SSE")}, {"start", none}, {"only_open", yes()}, {"pretty", no()}}),
      ok({"cal", "--only-open", "SSE"}, {"cal"}, {{"exchange", text("SSE")}, {"only_open", yes()}}),
      ok({"cal", "SSE"}, {"cal"}, {{"only_open", no()}, {"start", none}}),
      ok({"cal", "SSE", "--start", "2024-01-01"}, {"cal"}, {{"start", text("2024-01-01")}}),
      ok({"cal", "--start=2024-01-01", "SSE"}, {"cal"}, {{"start", text("2024-01-01")}}),
      ok({"cal", "SSE", "--start=-1"}, {"cal"}, {{"start", text("-1")}}),
      ok({"cal", "SSE", "--start="}, {"cal"}, {{"start", text("")}}),
      ok({"cal", "SSE", "--start=a=b"}, {"cal"}, {{"start", text("a=b")}}),
      ok({"cal", "a=b"}, {"cal"}, {{"exchange", text("a=b")}}),
      ok({"cal", "-"}, {"cal"}, {{"exchange", text("-")}}),
      ok({"cal", "--", "-SSE"}, {"cal"}, {{"exchange", text("-SSE")}}),
      ok({"cal", "--", "--only-open"}, {"cal"}, {{"exchange", text("--only-open")}, {"only_open", no()}}),
      ok({"cal", "你好", "--pretty"}, {"cal"}, {{"exchange", text("你好")}, {"pretty", yes()}}),
      fails({"cal", "SSE", "--start"}, "error: a value is required for '--start <START>' but none was supplied"),
      fails({"cal", "SSE", "--start", "-1"}, "a value is required for '--start <START>' but none was supplied"),
      fails({"cal", "SSE", "--start", "-"}, "a value is required for '--start <START>'"),
      fails({"cal", "SSE", "--start", "--only-open"}, "a value is required for '--start <START>'"),
      fails({"cal", "SSE", "--start", "--", "x"}, "a value is required for '--start <START>'"),
      fails({"cal", "SSE", "--start", "a", "--start", "b"}, "the argument '--start <START>' cannot be used multiple times"),
      fails({"cal", "SSE", "--only-open", "--only-open"}, "the argument '--only-open' cannot be used multiple times"),
      fails({"cal", "SSE", "--only-open=true"}, "unexpected value 'true' for '--only-open' found; no more were expected"),
      fails({"cal", "SSE", "extra"}, "unexpected argument 'extra' found"),
      fails({"cal", "SSE", "--bogus"}, "unexpected argument '--bogus' found"),
      fails({"cal", "-x"}, "unexpected argument '-x' found"),
      ok({"cal", "--pretty", "--", "--pretty"}, {"cal"}, {{"exchange", text("--pretty")}, {"pretty", yes()}}),
      fails({"cal", "SSE", "--", "--pretty"}, "unexpected argument '--pretty' found"),
      ok({"pair", "C"}, {"pair"}, {{"code", text("C")}, {"name", none}}),
      ok({"pair", "C", "N"}, {"pair"}, {{"code", text("C")}, {"name", text("N")}}),
      fails({"pair"}, "the following required argument was not provided: <CODE>"),
      fails({"pair", "C", "N", "X"}, "unexpected argument 'X' found"),
      ok({"renamed", "--type", "X"}, {"renamed"}, {{"problem_type", text("X")}}),
      fails({"renamed", "--problem-type", "X"}, "unexpected argument '--problem-type' found"),
  };
  for (const auto& c : cases) expect_case(c);
}

// Only the part before `=` is echoed, so a value given to a misspelt option does not reach the
// failure text.
TEST(Parser, UnknownOptionDoesNotEchoItsValue) {
  auto out = parse(kApp, Strings{"cal", "SSE", "--tokn=secret"});
  ASSERT_TRUE(std::holds_alternative<ParseFailure>(out));
  EXPECT_EQ(first_line(std::get<ParseFailure>(out).text), "error: unexpected argument '--tokn' found");
  EXPECT_EQ(std::get<ParseFailure>(out).text.find("secret"), std::string::npos);
}

// Whatever way a word the command does not take is given, the failure is the command's
// own text and shows it nowhere: not in a tip, not in the usage.
TEST(Parser, ACommandWithAnUnquotedRefusalShowsNoWordItDoesNotTake) {
  // Each argv slips a token the command does not take into a different place: positional, after
  // `--`, as a long, short or `=` value, or through `help`.
  const struct {
    Strings argv;
    bool refused;  // otherwise the parser's own failure, with no tip
  } cases[] = {
      {{"login", "n", "tok-9"}, true},
      {{"login", "tok-9", "n"}, true},
      {{"login", "n", "--", "tok-9"}, true},
      {{"login", "n", "--tok-9"}, true},
      {{"login", "n", "--tok-9=tok-9"}, true},
      {{"login", "n", "-tok-9"}, true},
      {{"login", "-t", "n"}, true},
      {{"login", "n", "--replace=tok-9"}, true},
      {{"login", "n", "--help=tok-9"}, true},
      {{"help", "login", "tok-9"}, true},
      {{"help", "login", "--tok-9"}, true},
      {{"login", "n", "--account", "-tok-9"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.argv));
    const auto out = parse(kApp, c.argv);
    ASSERT_TRUE(std::holds_alternative<ParseFailure>(out));
    const std::string& text = std::get<ParseFailure>(out).text;
    // The token must be absent everywhere in the text, including the usage lines and any tip.
    EXPECT_EQ(text.find("tok-9"), std::string::npos) << text;
    // The usage is still shown, so the refusal replaces only the first line.
    EXPECT_NE(text.find("Usage: app login"), std::string::npos) << text;
    if (c.refused) {
      EXPECT_EQ(first_line(text), "error: " + std::string(kLoginRefusal)) << text;
    } else {
      // Here `-tok-9` is refused as a separate value starting with `-`. That is the parser's own
      // failure, and it still withholds the value.
      EXPECT_EQ(first_line(text), "error: a value is required for '--account <ACCOUNT>' but none was supplied");
    }
  }
  // What it takes, it takes as any command does; its other failures are the parser's.
  expect_case(ok({"login", "n", "--account", "a", "--replace"}, {"login"},
                 {{"name", text("n")}, {"account", text("a")}, {"replace", yes()}}));
  expect_case(fails({"login"}, "error: the following required argument was not provided: <NAME>"));
  expect_case(fails({"login", "n", "--replace", "--replace"}, "the argument '--replace' cannot be used multiple times"));
}

// Integers accept decimal digits with an optional sign and leading zeros. The whole digit string
// is read before the range check, so huge inputs give the range message, not a parse error.
// `--page -1` fails as a missing value, while `--page=-1` reaches the range check. F64 takes
// decimal and exponent forms and rounds underflow to 0. It refuses inf, nan, hex and surrounding
// spaces, and calls overflow "too large". Closed sets match one exact, case-sensitive word.
TEST(Parser, NumbersAndClosedSets) {
  const Case cases[] = {
      fails({"nums"}, "the following required argument was not provided: --max-claims <MAX_CLAIMS>"),
      ok({"nums", "--max-claims", "5"}, {"nums"},
         {{"page", u32(1)}, {"ttl", u8(3)}, {"pos_min", none}, {"kind", none}, {"max_claims", u32(5)}}),
      ok({"nums", "--max-claims=0", "--page", "0"}, {"nums"}, {{"page", u32(0)}, {"max_claims", u32(0)}}),
      ok({"nums", "--max-claims=1", "--page", "4294967295"}, {"nums"}, {{"page", u32(4294967295u)}}),
      ok({"nums", "--max-claims=1", "--page", "007"}, {"nums"}, {{"page", u32(7)}}),
      ok({"nums", "--max-claims=1", "--page=+7"}, {"nums"}, {{"page", u32(7)}}),
      ok({"nums", "--max-claims=1", "--page=-0"}, {"nums"}, {{"page", u32(0)}}),
      fails({"nums", "--max-claims=1", "--page", "4294967296"},
            "invalid value '4294967296' for '--page <PAGE>': 4294967296 is not in 0..=4294967295"),
      fails({"nums", "--max-claims=1", "--page", "99999999999999999999999"}, "is not in 0..=4294967295"),
      fails({"nums", "--max-claims=1", "--page", "-1"}, "a value is required for '--page <PAGE>'"),
      fails({"nums", "--max-claims=1", "--page=-1"}, "invalid value '-1' for '--page <PAGE>': -1 is not in 0..=4294967295"),
      fails({"nums", "--max-claims=1", "--page", "1.0"}, "invalid value '1.0' for '--page <PAGE>': not a decimal integer"),
      fails({"nums", "--max-claims=1", "--page", " 1"}, "not a decimal integer"),
      fails({"nums", "--max-claims=1", "--page="}, "invalid value '' for '--page <PAGE>'"),
      fails({"nums", "--max-claims=1", "--page", "+"}, "not a decimal integer"),
      ok({"nums", "--max-claims=1", "--ttl", "255"}, {"nums"}, {{"ttl", u8(255)}}),
      fails({"nums", "--max-claims=1", "--ttl", "256"}, "invalid value '256' for '--ttl <TTL>': 256 is not in 0..=255"),
      ok({"nums", "--max-claims=1", "--pos-min", "0.5"}, {"nums"}, {{"pos_min", f64(0.5)}}),
      ok({"nums", "--max-claims=1", "--pos-min=-1"}, {"nums"}, {{"pos_min", f64(-1.0)}}),
      ok({"nums", "--max-claims=1", "--pos-min", "1e3"}, {"nums"}, {{"pos_min", f64(1000.0)}}),
      ok({"nums", "--max-claims=1", "--pos-min", "+2.5E-3"}, {"nums"}, {{"pos_min", f64(0.0025)}}),
      ok({"nums", "--max-claims=1", "--pos-min", ".5"}, {"nums"}, {{"pos_min", f64(0.5)}}),
      ok({"nums", "--max-claims=1", "--pos-min", "5."}, {"nums"}, {{"pos_min", f64(5.0)}}),
      ok({"nums", "--max-claims=1", "--pos-min", "1e-400"}, {"nums"}, {{"pos_min", f64(0.0)}}),
      fails({"nums", "--max-claims=1", "--pos-min", "-1"}, "a value is required for '--pos-min <POS_MIN>'"),
      fails({"nums", "--max-claims=1", "--pos-min", "abc"}, "invalid value 'abc' for '--pos-min <POS_MIN>': not a decimal number"),
      fails({"nums", "--max-claims=1", "--pos-min", "inf"}, "not a decimal number"),
      fails({"nums", "--max-claims=1", "--pos-min", "nan"}, "not a decimal number"),
      fails({"nums", "--max-claims=1", "--pos-min=-infinity"}, "not a decimal number"),
      fails({"nums", "--max-claims=1", "--pos-min", "0x10"}, "not a decimal number"),
      fails({"nums", "--max-claims=1", "--pos-min", "1e"}, "not a decimal number"),
      fails({"nums", "--max-claims=1", "--pos-min", "."}, "not a decimal number"),
      fails({"nums", "--max-claims=1", "--pos-min", "1.5 "}, "not a decimal number"),
      fails({"nums", "--max-claims=1", "--pos-min", "1e400"}, "1e400 is too large for a 64-bit number"),
      fails({"nums", "--max-claims=1", "--pos-min=-1e400"}, "too large"),
      ok({"nums", "--max-claims=1", "--kind", "cs"}, {"nums"}, {{"kind", text("cs")}}),
      fails({"nums", "--max-claims=1", "--kind", "TS"}, "invalid value 'TS' for '--kind <KIND>': possible values: ts, cs"),
      fails({"nums", "--max-claims=1", "--kind", "ts,cs"}, "invalid value 'ts,cs'"),
      fails({"nums", "--max-claims=1", "--kind", "ts", "--kind", "cs"}, "cannot be used multiple times"),
  };
  for (const auto& c : cases) expect_case(c);
}

// Beyond the failure line, a negative number given as a separate value gets a tip showing the `=`
// spelling with the user's own value.
TEST(Parser, NegativeSeparateValueGetsATip) {
  auto out = parse(kApp, Strings{"nums", "--max-claims=1", "--pos-min", "-1"});
  ASSERT_TRUE(std::holds_alternative<ParseFailure>(out));
  EXPECT_NE(std::get<ParseFailure>(out).text.find("use '--pos-min=-1'"), std::string::npos);
}

// Occurrences of a repeated argument keep their order and may be mixed freely. Option values and
// positionals are collected apart, so `--strategy A` between ids does not split the ids list.
// After `--`, `-c` still joins ids.
TEST(Parser, RepeatedArguments) {
  const Case cases[] = {
      ok({"lists"}, {"lists"}, {{"strategy", list({})}, {"ids", list({})}}),
      ok({"lists", "--strategy", "A", "--strategy=B", "a", "b", "c"}, {"lists"},
         {{"strategy", list({"A", "B"})}, {"ids", list({"a", "b", "c"})}}),
      ok({"lists", "a", "--strategy", "A", "b", "--", "-c"}, {"lists"},
         {{"strategy", list({"A"})}, {"ids", list({"a", "b", "-c"})}}),
      ok({"files", "x.json", "missing/y.toml"}, {"files"}, {{"files", list({"x.json", "missing/y.toml"})}}),
      fails({"lists", "--strategy"}, "a value is required for '--strategy <CODE>'"),
  };
  for (const auto& c : cases) expect_case(c);
  // Path values are not checked against the filesystem; `missing/y.toml` passes as it is.
  auto out = parse(kApp, Strings{"files", "x.json", "missing/y.toml"});
  const auto& m = std::get<Matches>(out);
  EXPECT_EQ(m.paths("files"), (std::vector<std::filesystem::path>{"x.json", "missing/y.toml"}));
}

// Invalid UTF-8 fails wherever it appears: as a command word, a positional, a separate or attached
// value, or under `help`. The echoed argument shows a replacement sequence in place of each bad
// byte. Newlines and control characters, including non-ASCII ones, are written as escapes, so the
// failure stays on one line and prints no raw ESC.
TEST(Parser, ArgumentsMustBeValidUtf8AndAreShownOnOneLine) {
  const Case cases[] = {
      fails({"\xff"}, "error: invalid UTF-8 was detected in argument '\xef\xbf\xbd'"),
      fails({"cal", "\xc3"}, "invalid UTF-8 was detected"),
      fails({"cal", "SSE", "--start", "ok\xff"}, "invalid UTF-8 was detected in argument 'ok\xef\xbf\xbd'"),
      fails({"nums", "--max-claims=1", "--pos-min=\xff"}, "invalid UTF-8 was detected"),
      fails({"help", "\xff"}, "invalid UTF-8 was detected"),
      fails({"cal", "SSE", "a\nb"}, "unexpected argument 'a\\nb' found"),
      fails({"cal", "SSE", "\x1b[31mred"}, "unexpected argument '\\u{1b}[31mred' found"),
      fails({"cal", "SSE", "\xc2\x9b" "31m"}, "unexpected argument '\\u{9b}31m' found"),
  };
  for (const auto& c : cases) expect_case(c);
}

// Each typed accessor returns the value only when the id is present and holds that kind. Otherwise
// it answers nullopt, or an empty list for `texts`. `page` got its default here, so `u32` finds 1
// while `u8` and `text` find nothing.
TEST(Parser, TypedAccessors) {
  auto out = parse(kApp, Strings{"--pretty", "nums", "--max-claims", "9", "--pos-min=2.5", "--kind=ts"});
  ASSERT_TRUE(std::holds_alternative<Matches>(out));
  const auto& m = std::get<Matches>(out);
  EXPECT_EQ(m.flag("pretty"), true);
  EXPECT_EQ(m.flag("version"), false);
  EXPECT_EQ(m.u32("max_claims"), 9u);
  EXPECT_EQ(m.u32("page"), 1u);
  EXPECT_EQ(m.u8("ttl"), std::uint8_t{3});
  EXPECT_EQ(m.f64("pos_min"), 2.5);
  EXPECT_EQ(m.text("kind"), "ts");
  // Absent ids and ids of another kind answer nothing.
  EXPECT_EQ(m.text("nope"), std::nullopt);
  EXPECT_EQ(m.u8("page"), std::nullopt);
  EXPECT_EQ(m.text("page"), std::nullopt);
  EXPECT_TRUE(m.texts("page").empty());
}

// The cut is made at the first "\n", and one "\r" directly before it is dropped. In "a\r\r\nb",
// only the second "\r" goes, leaving "a\r".
TEST(Parser, FirstLine) {
  EXPECT_EQ(first_line("a\r\nb"), "a");
  EXPECT_EQ(first_line("a\nb"), "a");
  EXPECT_EQ(first_line("a\r\r\nb"), "a\r");
  EXPECT_EQ(first_line("whole"), "whole");
  EXPECT_EQ(first_line(""), "");
}

// One row of the tree breaks each rule check_tree enforces. Each problem is labelled with the
// command path and the argument's command-line spelling, as in `--Bad-Id` for the id `Bad_Id`.
TEST(Parser, TreeCheckNamesBrokenRows) {
  static constexpr Arg kBad[] = {
      positional("name").optional(),
      positional("code"),                          // required after optional
      option("page", Kind::U32).defaults("one"),   // default the kind refuses
      option("pretty"),                            // id taken by a global above
      option("Bad_Id"),
      flag("loud").required(),
      option("ids", Kind::U32).repeated(),
      option("mode", Kind::Choice),                // a closed set without words
      option("level", Kind::Text).short_flag('l'), // short name on a non-flag
  };
  // Two leaves share the word `bad` and one claims `help`, which the parser keeps for itself. The
  // first `bad` also has an empty about.
  static constexpr Command kSubs[] = {leaf("bad", "", kBad), leaf("bad", "Twice"), leaf("help", "Mine")};
  static constexpr Command kRoot = program("app", "App", kRootArgs, kSubs);
  const auto problems = check_tree(kRoot);
  const char* expected[] = {
      "app bad: no about text",
      "app bad: <CODE>: required after an optional positional",
      "app bad: --page: default 'one' is refused: not a decimal integer",
      "app bad: --pretty: id used twice on one path",
      "app bad: --Bad-Id: id is not snake_case",
      "app bad: --loud: a flag is an optional option without default",
      "app bad: --ids: only texts and paths can be repeated",
      "app bad: --mode: words belong to, and only to, a closed set",
      "app bad: --level: only flags have a short name",
      "app bad: word used twice",
      "app help: `help` is the parser's",
  };
  // Each expected text only has to be present, so neither the order of problems nor extra ones
  // fail the test.
  for (const char* e : expected) {
    EXPECT_NE(std::find(problems.begin(), problems.end(), e), problems.end()) << e;
  }
}

}  // namespace
}  // namespace brx::cli::parser
