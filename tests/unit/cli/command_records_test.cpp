// From the command line to the typed record: argv is parsed against the program's
// tree and converted, and the record is shown in a short text form
// ("strategy list with_metrics=false page=1 page_size=5"): the command words, then
// every field as id=value in field order, an absent optional field left out.
#include "cli/command_records.hpp"
#include "cli/commands/root.hpp"
#include "cli/parser/parse.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace brx::cli {
namespace {

using parser::Command;
using parser::Matches;
using Strings = std::vector<std::string>;

// Lets show_command tell a group of subcommands, held as a std::variant, from a leaf record at
// compile time.
template <class T>
struct is_variant : std::false_type {};
template <class... A>
struct is_variant<std::variant<A...>> : std::true_type {};

void show(std::ostringstream& o, const std::string& v) { o << v; }
void show(std::ostringstream& o, bool v) { o << (v ? "true" : "false"); }
void show(std::ostringstream& o, std::uint32_t v) { o << v; }
// The cast prints a uint8_t as a number, e.g. ttl_days=3 instead of the character with code 3.
void show(std::ostringstream& o, std::uint8_t v) { o << static_cast<unsigned>(v); }
// Default stream formatting, so 0.5 prints as "0.5" and -1.0 as "-1".
void show(std::ostringstream& o, double v) { o << v; }
void show(std::ostringstream& o, const std::filesystem::path& v) { o << v.string(); }
// Prints a vector as [a,b,c], and an empty one as [].
template <class X>
void show(std::ostringstream& o, const std::vector<X>& v) {
  o << "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) o << ",";
    show(o, v[i]);
  }
  o << "]";
}

// field.member points to a member of the record. Any value with has_value is treated as optional
// and left out when empty; otherwise its contained value is printed. For example, mining runs
// without --route shows nothing for route, while --route "" shows "route=".
template <class F, class T>
void show_field(std::ostringstream& o, const F& field, const T& record) {
  const auto& value = record.*field.member;
  if constexpr (requires { value.has_value(); }) {
    if (!value) return;
    o << " " << field.id << "=";
    show(o, *value);
  } else {
    o << " " << field.id << "=";
    show(o, value);
  }
}

template <class T>
void show_record(std::ostringstream& o, const T& record) {
  // Folds over the command_fields<T> tuple in order, so fields print in the record's field order
  // and not in the order they appeared on the command line.
  std::apply([&](const auto&... field) { (show_field(o, field, record), ...); }, command_fields<T>);
}

template <class A>
void show_command(std::ostringstream& o, const A& value, const Command& row) {
  if constexpr (is_variant<A>::value) {
    // The variant's index selects the row at the same position in row.subcommands, so this relies
    // on the variant alternatives following the tree's subcommand order.
    const Command& sub = row.subcommands[value.index()];
    o << " " << sub.word;
    // Recurses into the chosen alternative with its own row, printing one word per level, e.g. "
    // strategy" then " list" and then the record's fields.
    std::visit([&](const auto& alt) { show_command(o, alt, sub); }, value);
  } else {
    show_record(o, value);
  }
}

std::string shown(const Cli& cli) {
  std::ostringstream o;
  // The root flags always come first, followed by " |" and the command only if one was given, e.g.
  // "pretty=false version=true | markets".
  o << "pretty=" << (cli.pretty ? "true" : "false") << " version=" << (cli.version ? "true" : "false");
  if (cli.command) {
    o << " |";
    show_command(o, *cli.command, cli_command());
  }
  return o.str();
}

// The record shown, or "error: ..." (the first line of the failure) when the
// command line is refused.
std::string convert(const Strings& argv) {
  auto out = parser::parse(cli_command(), argv);
  // Only the first line is kept, so the usage text that follows an error stays out of the
  // comparison.
  if (const auto* failure = std::get_if<parser::ParseFailure>(&out)) return std::string(parser::first_line(failure->text));
  if (std::holds_alternative<parser::BareGroup>(out)) return "bare group";
  if (std::holds_alternative<parser::HelpRequest>(out)) return "help";
  // Reached only when the parser produced Matches, after failures, bare groups and help requests
  // have been handled.
  auto cli = cli_from_matches(std::get<Matches>(out));
  // Conversion errors get their own prefix so they cannot be mistaken for parser errors.
  if (!cli) return "conversion: " + cli.error().message;
  return shown(*cli);
}

struct Case {
  Strings argv;
  std::string expected;  // a record, or the start of the failure's first line
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string argv;
    // Rebuilds the command line with a leading space per word, so a failure prints as "brx symbols
    // --page 0".
    for (const auto& a : c.argv) argv += " " + a;
    const std::string got = convert(c.argv);
    // Errors are matched by prefix, so a case may give only the start of the first line, e.g.
    // "error: invalid value 'ts,cs'".
    if (c.expected.starts_with("error: ")) {
      EXPECT_TRUE(got.starts_with(c.expected)) << "brx" << argv << "\n  got:      " << got << "\n  expected: " << c.expected;
    } else {
      // Every record case assumes neither global flag, which is why the prefix is fixed here.
      EXPECT_EQ(got, "pretty=false version=false | " + c.expected) << "brx" << argv;
    }
  }
}

TEST(CommandRecords, RootAndGlobalFlags) {
  EXPECT_EQ(convert({}), "pretty=false version=false");
  EXPECT_EQ(convert({"--pretty"}), "pretty=true version=false");
  // -V is the short form of --version.
  EXPECT_EQ(convert({"-V", "markets"}), "pretty=false version=true | markets");
  EXPECT_EQ(convert({"--version", "strategy", "list"}),
            "pretty=false version=true | strategy list with_metrics=false page=1 page_size=5");
  // --pretty is still accepted after the subcommand words, while --version there is refused, as
  // the next cases show.
  EXPECT_EQ(convert({"strategy", "list", "--pretty"}),
            "pretty=true version=false | strategy list with_metrics=false page=1 page_size=5");
  EXPECT_EQ(convert({"--pretty", "whoami"}), "pretty=true version=false | whoami");
  EXPECT_EQ(convert({"strategy", "list", "--version"}), "error: unexpected argument '--version' found");
  // A group without a subcommand is reported as a bare group rather than as a failure.
  EXPECT_EQ(convert({"strategy"}), "bare group");
  // Once a flag follows the group name, it is no longer bare and becomes a missing-subcommand
  // error.
  EXPECT_EQ(convert({"strategy", "--pretty"}), "error: 'brx strategy' requires a subcommand but one was not provided");
}

TEST(CommandRecords, MarketsRoutesProblemsMineExplore) {
  // --page 0 is accepted as is. "-1" is read as another argument, so --page has no value, and
  // 4294967296 (2^32) is one past the largest uint32. Defaults show as page=1 size=5. Optional
  // fields appear only when given and in field order: market=cn comes before keyword although
  // typed after it. "--" makes "-b" a plain id.
  run_cases({
      {{"markets"}, "markets"},
      {{"symbols"}, "symbols page=1 size=5"},
      {{"symbols", "--keyword", "茅台", "--market", "cn", "--size", "200"}, "symbols market=cn keyword=茅台 page=1 size=200"},
      {{"symbols", "--page", "0"}, "symbols page=0 size=5"},
      {{"symbols", "--page", "-1"}, "error: a value is required for '--page <PAGE>' but none was supplied"},
      {{"symbols", "--page", "4294967296"}, "error: invalid value '4294967296' for '--page <PAGE>'"},
      {{"symbols", "--keyword"}, "error: a value is required for '--keyword <KEYWORD>'"},
      {{"symbols", "--page", "1", "--page", "2"}, "error: the argument '--page <PAGE>' cannot be used multiple times"},
      {{"calendar"}, "error: the following required argument was not provided: <EXCHANGE>"},
      {{"calendar", "SSE", "--only-open"}, "calendar exchange=SSE only_open=true"},
      {{"calendar", "SSE", "--start", "2024-01-01", "--end", "2024-02-01"},
       "calendar exchange=SSE start=2024-01-01 end=2024-02-01 only_open=false"},
      {{"route", "create"}, "route create"},
      {{"route", "adopted"}, "route adopted"},
      {{"problem", "list", "--type", "T"}, "problem list problem_type=T"},
      {{"problem", "list", "--q", "q", "--dataset", "d", "--freq", "f", "--source", "s"},
       "problem list q=q dataset=d freq=f source=s"},
      {{"problem", "list", "--problem-type", "T"}, "error: unexpected argument '--problem-type' found"},
      {{"problem", "delete", "P1"}, "problem delete code=P1"},
      {{"mine", "start"}, "error: the following required argument was not provided: --route <ROUTE>"},
      {{"mine", "start", "--route", "R"}, "mine start route=R"},
      {{"mine", "runs", "--status", "done", "--page", "3"}, "mine runs status=done page=3 size=5"},
      {{"mine", "poll"}, "mine poll ids=[]"},
      {{"mine", "poll", "a", "b", "c"}, "mine poll ids=[a,b,c]"},
      {{"mine", "poll", "a", "--", "-b"}, "mine poll ids=[a,-b]"},
      {{"explore", "poll", "x", "y"}, "explore poll ids=[x,y]"},
      {{"explore", "start", "--route", "R"}, "error: the following required argument was not provided: --problem <PROBLEM>"},
      {{"explore", "start", "--route", "R", "--problem", "P", "--tool-call-id", "t"},
       "explore start problem=P route=R tool_call_id=t"},
      {{"explore", "get", "F1"}, "explore get fc_run_id=F1"},
      {{"explore", "runs"}, "explore runs page=1 size=5"},
  });
}

TEST(CommandRecords, FactorRoutesAndMining) {
  // The attached form --pos-min=-1 takes a negative value while the separated form does not. "inf"
  // is refused as a value, and an empty --route is still present, so route= is printed with
  // nothing after it.
  run_cases({
      {{"factor", "summary"}, "factor summary"},
      {{"factor", "list"}, "factor list include_deleted=false page=1 page_size=5"},
      {{"factor", "list", "--page-size", "0", "--include-deleted", "--tag", "t"},
       "factor list tag=t include_deleted=true page=1 page_size=0"},
      {{"factor", "delete", "F", "--reason", "dup"}, "factor delete factor_name=F reason=dup"},
      {{"factor-routes", "list"}, "factor-routes list"},
      {{"factor-routes", "delete", "R", "--dry-run", "--force"}, "factor-routes delete code=R force=true dry_run=true"},
      {{"factor-routes", "delete", "R"}, "factor-routes delete code=R force=false dry_run=false"},
      {{"mining", "runs"}, "mining runs"},
      {{"mining", "runs", "--route", ""}, "mining runs route="},
      {{"mining", "overview", "RUN"}, "mining overview run_id=RUN"},
      {{"mining", "factors", "R"}, "mining factors run_id=R page=1 page_size=5"},
      {{"mining", "factors", "RUN", "--pos-min", "0.5"}, "mining factors run_id=RUN pos_min=0.5 page=1 page_size=5"},
      {{"mining", "factors", "RUN", "--pos-min=-1"}, "mining factors run_id=RUN pos_min=-1 page=1 page_size=5"},
      {{"mining", "factors", "RUN", "--pos-min", "-1"}, "error: a value is required for '--pos-min <POS_MIN>'"},
      {{"mining", "factors", "RUN", "--pos-min", "abc"}, "error: invalid value 'abc' for '--pos-min <POS_MIN>'"},
      {{"mining", "factors", "RUN", "--pos-min", "inf"}, "error: invalid value 'inf' for '--pos-min <POS_MIN>'"},
  });
}

TEST(CommandRecords, Strategy) {
  // --weight-type accepts exactly one listed choice: "TS" and "ts,cs" are refused, "cs" and "=ts"
  // accepted. register takes file names without checking that they exist, and --page-size 1001
  // passes conversion. Optional sort and order print before with_metrics because of field order.
  run_cases({
      {{"strategy", "list"}, "strategy list with_metrics=false page=1 page_size=5"},
      {{"strategy", "list", "--with-metrics", "--page-size", "1001", "--sort", "s", "--order", "desc"},
       "strategy list sort=s order=desc with_metrics=true page=1 page_size=1001"},
      {{"strategy", "get", "C"}, "strategy get code=C"},
      {{"strategy", "recent-eval", "C"}, "strategy recent-eval code=C"},
      {{"strategy", "latest-positions"}, "error: the following required argument was not provided: --weight-type <WEIGHT_TYPE>"},
      {{"strategy", "latest-positions", "--weight-type", "TS"}, "error: invalid value 'TS' for '--weight-type <WEIGHT_TYPE>'"},
      {{"strategy", "latest-positions", "--weight-type", "ts,cs"}, "error: invalid value 'ts,cs'"},
      {{"strategy", "latest-positions", "--weight-type", "cs"}, "strategy latest-positions weight_type=cs"},
      {{"strategy", "latest-positions", "--weight-type=ts"}, "strategy latest-positions weight_type=ts"},
      {{"strategy", "trades", "C", "--year", "2024"}, "strategy trades code=C year=2024"},
      {{"strategy", "kline", "C", "K"}, "strategy kline code=C kline_key=K"},
      {{"strategy", "status", "C"}, "error: the following required argument was not provided: --status <STATUS>"},
      {{"strategy", "status", "C", "--status", "paused"}, "strategy status code=C status=paused"},
      {{"strategy", "register"}, "strategy register files=[]"},
      {{"strategy", "register", "a.json", "no/such/b.toml"}, "strategy register files=[a.json,no/such/b.toml]"},
      {{"strategy", "memo", "C", "--clear"}, "strategy memo code=C clear=true"},
      {{"strategy", "memo", "C"}, "strategy memo code=C clear=false"},
      {{"strategy", "tag-add", "C", "--tag", "t"}, "strategy tag-add code=C tag=t"},
      {{"strategy", "tag-rm", "C"}, "error: the following required argument was not provided: <TAG>"},
      {{"strategy", "tag-rm", "C", "t"}, "strategy tag-rm code=C tag=t"},
  });
}

TEST(CommandRecords, ExperimentPromoteGiftPortfolio) {
  // ttl_days is a uint8_t: 255 is accepted, 256 is refused and the default is 3. Each --strategy
  // appends to the list in the order given, with none giving []. --max-claims 0 is accepted, and a
  // non-ASCII memo arrives unchanged.
  run_cases({
      {{"experiment", "list"}, "experiment list"},
      {{"experiment", "review-matrix", "E"}, "experiment review-matrix id=E"},
      {{"experiment", "delete", "E", "C"}, "experiment delete id=E code=C"},
      {{"experiment", "delete-run", "E", "--force"}, "experiment delete-run id=E force=true"},
      {{"promote", "start", "E", "C"}, "promote start id=E code=C"},
      {{"promote", "start", "E", "C", "--memo", "笔记"}, "promote start id=E code=C memo=笔记"},
      {{"promote", "get", "P"}, "promote get promotion_id=P"},
      {{"gift", "create", "--strategy", "A", "--strategy", "B", "--max-claims", "5"},
       "gift create strategy=[A,B] max_claims=5 ttl_days=3"},
      {{"gift", "create", "--max-claims", "2", "--strategy", "a"}, "gift create strategy=[a] max_claims=2 ttl_days=3"},
      {{"gift", "create", "--max-claims", "1"}, "gift create strategy=[] max_claims=1 ttl_days=3"},
      {{"gift", "create", "--max-claims", "0", "--ttl-days", "2"}, "gift create strategy=[] max_claims=0 ttl_days=2"},
      {{"gift", "create", "--max-claims", "2", "--ttl-days", "255"}, "gift create strategy=[] max_claims=2 ttl_days=255"},
      {{"gift", "create", "--strategy", "A"}, "error: the following required argument was not provided: --max-claims <MAX_CLAIMS>"},
      {{"gift", "create", "--max-claims", "2", "--ttl-days", "256"}, "error: invalid value '256' for '--ttl-days <TTL_DAYS>'"},
      {{"gift", "create", "--max-claims", "2", "--ttl-days", "-1"}, "error: a value is required for '--ttl-days <TTL_DAYS>'"},
      {{"gift", "list"}, "gift list"},
      {{"gift", "list", "x"}, "error: unexpected argument 'x' found"},
      {{"gift", "claim", "G"}, "gift claim gift_code=G"},
      {{"portfolio", "list"}, "portfolio list"},
      {{"portfolio", "list", "--page", "1"}, "error: unexpected argument '--page' found"},
      {{"portfolio", "get", "P"}, "portfolio get code=P"},
      {{"portfolio", "create"}, "portfolio create"},
      {{"whoami"}, "whoami"},
      {{"update"}, "update"},
      {{"update", "--force"}, "error: unexpected argument '--force' found"},
  });
}

TEST(CommandRecords, AuthAndSkills) {
  // --target takes free text at this stage, so "nonsense" converts. The defaults are target=claude
  // and scope=user, and read_only and allow_write are set independently of each other.
  run_cases({
      {{"auth", "set"}, "auth set"},
      {{"auth", "add", "N"}, "auth add identity=N read_only=false allow_write=false replace=false"},
      {{"auth", "add", "N", "--read-only", "--allow-write"}, "auth add identity=N read_only=true allow_write=true replace=false"},
      {{"auth", "add", "N", "--account", "acc", "--replace"}, "auth add identity=N account=acc read_only=false allow_write=false replace=true"},
      {{"auth", "use"}, "error: the following required argument was not provided: <IDENTITY>"},
      {{"auth", "remove", "N"}, "auth remove identity=N"},
      {{"auth", "status"}, "auth status"},
      {{"auth", "unset"}, "auth unset"},
      {{"skills", "install"}, "skills install target=claude scope=user"},
      {{"skills", "install", "--target", "all", "--scope", "project"}, "skills install target=all scope=project"},
      {{"skills", "status", "--target", "nonsense"}, "skills status target=nonsense scope=user"},
      {{"skills", "uninstall"}, "skills uninstall target=claude scope=user"},
      {{"skills", "permissions"}, "skills permissions"},
      {{"skills", "show"}, "skills show"},
      {{"skills", "show", "brx-market"}, "skills show name=brx-market"},
  });
}

// The guards of the conversion itself, on parse results the parser never makes.
Matches matches(Strings path, bool with_flags = true) {
  // Builds Matches by hand. With with_flags false the root flags are left out, so the root's own
  // checks can be reached.
  Matches m;
  m.command_path = std::move(path);
  if (with_flags) {
    m.set("pretty", false);
    m.set("version", false);
  }
  return m;
}

std::string commands_error(const Matches& m) {
  // Converts only the command path, leaving out the root flags.
  auto out = commands_from_matches(m);
  return out ? "converted" : out.error().message;
}

TEST(CommandRecords, ConversionGuards) {
  using Kind = ConversionError::Kind;
  // An empty path and a group alone both give the missing-subcommand message.
  EXPECT_EQ(commands_error(matches({})), "a subcommand is required but one was not provided");
  EXPECT_EQ(commands_error(matches({"strategy"})), "a subcommand is required but one was not provided");
  EXPECT_EQ(commands_error(matches({"nosuch"})), "the subcommand 'nosuch' wasn't recognized");
  EXPECT_EQ(commands_error(matches({"strategy", "bogus"})), "the subcommand 'bogus' wasn't recognized");
  // The message names the field id, "code", and not a <CODE> placeholder.
  EXPECT_EQ(commands_error(matches({"strategy", "get"})), "the following required argument was not provided: code");
  EXPECT_EQ(commands_from_matches(matches({"strategy", "get"})).error().kind, Kind::MissingArgument);
  EXPECT_EQ(commands_from_matches(matches({"gift"})).error().kind, Kind::MissingSubcommand);
  EXPECT_EQ(commands_from_matches(matches({"gift", "x"})).error().kind, Kind::UnrecognizedSubcommand);

  // A value of another kind counts as missing; the first missing field decides.
  Matches wrong_kind = matches({"symbols"});
  // page is present but holds a string, and a uint32 is needed, so it is reported as missing.
  wrong_kind.set("page", std::string("1"));
  wrong_kind.set("size", std::uint32_t{5});
  EXPECT_EQ(commands_error(wrong_kind), "the following required argument was not provided: page");
  Matches two_missing = matches({"gift", "create"});
  // With no fields set at all, the message names max_claims.
  EXPECT_EQ(commands_error(two_missing), "the following required argument was not provided: max_claims");

  // The root's flags come first.
  auto no_flags = cli_from_matches(matches({"markets"}, false));
  ASSERT_FALSE(no_flags);
  EXPECT_EQ(no_flags.error().message, "the following required argument was not provided: pretty");
  Matches only_pretty = matches({}, false);
  only_pretty.set("pretty", true);
  EXPECT_EQ(cli_from_matches(only_pretty).error().message, "the following required argument was not provided: version");

  // A first word that is no top-level command leaves the command absent; a known
  // word with a refused record fails the whole conversion.
  auto unknown = cli_from_matches(matches({"nosuch"}));
  ASSERT_TRUE(unknown);
  // The conversion succeeds with no command, so an unknown first word does not fail here.
  EXPECT_FALSE(unknown->command.has_value());
  EXPECT_FALSE(cli_from_matches(matches({"strategy", "get"})));
}

TEST(CommandRecords, FailureIsFormattedAgainstTheTree) {
  // The failure keeps the command path it occurred on, and format_conversion_failure renders it
  // against the tree like a parser error.
  auto out = commands_from_matches(matches({"strategy", "get"}));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().command_path, (Strings{"strategy", "get"}));
  const std::string text = format_conversion_failure(out.error()).text;
  EXPECT_EQ(parser::first_line(text), "error: the following required argument was not provided: code");
  EXPECT_NE(text.find("Usage: brx strategy get"), std::string::npos) << text;

  auto unknown = commands_from_matches(matches({"strategy", "bogus"}));
  ASSERT_FALSE(unknown);
  const std::string unknown_text = format_conversion_failure(unknown.error()).text;
  EXPECT_EQ(parser::first_line(unknown_text), "error: the subcommand 'bogus' wasn't recognized");
  // An unrecognized subcommand is shown with the usage of its parent group, "brx strategy".
  EXPECT_NE(unknown_text.find("Usage: brx strategy"), std::string::npos) << unknown_text;
}

// How a handler reaches its fields.
TEST(CommandRecords, HandlersReachFieldsByType) {
  auto out = parser::parse(cli_command(), Strings{"gift", "create", "--max-claims", "2", "--strategy", "a"});
  ASSERT_TRUE(std::holds_alternative<Matches>(out));
  auto cli = cli_from_matches(std::get<Matches>(out));
  ASSERT_TRUE(cli && cli->command);
  // A handler unwraps the nested variants one level at a time: first the GiftCmd group, then the
  // cmd::gift::Create record.
  const auto* gift = std::get_if<GiftCmd>(&*cli->command);
  ASSERT_NE(gift, nullptr);
  const auto* create = std::get_if<cmd::gift::Create>(gift);
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->strategy, Strings{"a"});
  EXPECT_EQ(create->max_claims, 2u);
  // Defaults not given on the command line are already filled into the record.
  EXPECT_EQ(create->ttl_days, 3u);

  auto reg = parser::parse(cli_command(), Strings{"strategy", "register", "定义.toml"});
  ASSERT_TRUE(std::holds_alternative<Matches>(reg));
  auto reg_cli = cli_from_matches(std::get<Matches>(reg));
  ASSERT_TRUE(reg_cli && reg_cli->command);
  const auto& files = std::get<cmd::strategy::Register>(std::get<StrategyCmd>(*reg_cli->command)).files;
  ASSERT_EQ(files.size(), 1u);
  // A non-ASCII file name must come through as the same path that a UTF-8 literal builds.
  EXPECT_TRUE(files[0] == std::filesystem::path(u8"定义.toml")) << files[0];
}

}  // namespace
}  // namespace brx::cli
