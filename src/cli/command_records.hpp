#pragma once
// The typed records a parse result is turned into. `Commands` has one alternative
// per top-level command in listing order; a group's alternative is itself a variant
// of its subcommands' records, again in listing order. Field names are the argument
// ids and field order is argument order.
//
// A handler takes its group's value and picks the subcommand by type:
//
//   if (const auto* strategy = std::get_if<StrategyCmd>(&*cli.command)) {
//     if (const auto* list = std::get_if<cmd::strategy::List>(strategy)) use(list->page_size);
//   }
//
// or visits it with one overload per record.
//
// Each record declares its fields once, by member name, which is the argument id:
//
//   struct Get { std::string code; };
//   BRX_COMMAND_RECORD(Get, code);
//
// One generic conversion fills any record from the parse result by member type, and
// the alternative is chosen by the position of the command word in the tree's table.
#include "cli/parser/command.hpp"
#include "cli/parser/matches.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

namespace brx::cli {

// The member types an argument can fill: required text, optional text, the two
// integer kinds, an optional float, a flag, and the lists of texts and paths.
template <class M>
concept ArgMember = std::is_same_v<M, std::string> || std::is_same_v<M, std::optional<std::string>> ||
                    std::is_same_v<M, std::uint32_t> || std::is_same_v<M, std::uint8_t> ||
                    std::is_same_v<M, std::optional<double>> || std::is_same_v<M, bool> ||
                    std::is_same_v<M, std::vector<std::string>> ||
                    std::is_same_v<M, std::vector<std::filesystem::path>>;

// One argument's binding: its id and the member its value goes into.
template <class T, class M>
struct ArgBinding {
  using Record = T;
  using Member = M;
  std::string_view id;
  M T::*member;
};

template <class T, ArgMember M>
consteval ArgBinding<T, M> bind_arg(std::string_view id, M T::*member) {
  return {id, member};
}

template <class T>
concept CommandRecord = requires { brx_command_fields(static_cast<const T*>(nullptr)); };

// The bindings of a record, a tuple of ArgBinding in field order.
template <CommandRecord T>
inline constexpr auto command_fields = brx_command_fields(static_cast<const T*>(nullptr));

}  // namespace brx::cli

// Applies F(T, x) to each further argument, separated by commas.
#define BRX_CLI_PARENS ()
#define BRX_CLI_EXPAND(...) BRX_CLI_EXPAND3(BRX_CLI_EXPAND3(BRX_CLI_EXPAND3(__VA_ARGS__)))
#define BRX_CLI_EXPAND3(...) BRX_CLI_EXPAND2(BRX_CLI_EXPAND2(BRX_CLI_EXPAND2(__VA_ARGS__)))
#define BRX_CLI_EXPAND2(...) BRX_CLI_EXPAND1(BRX_CLI_EXPAND1(BRX_CLI_EXPAND1(__VA_ARGS__)))
#define BRX_CLI_EXPAND1(...) __VA_ARGS__
#define BRX_CLI_FOR_EACH(F, T, ...) __VA_OPT__(BRX_CLI_EXPAND(BRX_CLI_FOR_EACH_STEP(F, T, __VA_ARGS__)))
#define BRX_CLI_FOR_EACH_STEP(F, T, x, ...) \
  F(T, x) __VA_OPT__(, BRX_CLI_FOR_EACH_AGAIN BRX_CLI_PARENS(F, T, __VA_ARGS__))
#define BRX_CLI_FOR_EACH_AGAIN() BRX_CLI_FOR_EACH_STEP
#define BRX_CLI_BIND(T, m) ::brx::cli::bind_arg(#m, &T::m)

// Declares the fields of command record T, named by member; place it in T's namespace.
#define BRX_COMMAND_RECORD(T, ...) \
  consteval auto brx_command_fields(const T*) { return std::tuple{BRX_CLI_FOR_EACH(BRX_CLI_BIND, T, __VA_ARGS__)}; }

namespace brx::cli {

// Leaf commands at the top level.
struct Markets {};
BRX_COMMAND_RECORD(Markets);

struct Symbols {
  std::optional<std::string> market;
  std::optional<std::string> keyword;
  std::uint32_t page = 0;
  std::uint32_t size = 0;
};
BRX_COMMAND_RECORD(Symbols, market, keyword, page, size);

struct Calendar {
  std::string exchange;
  std::optional<std::string> start;
  std::optional<std::string> end;
  bool only_open = false;
};
BRX_COMMAND_RECORD(Calendar, exchange, start, end, only_open);

struct Whoami {};
BRX_COMMAND_RECORD(Whoami);

struct Update {};
BRX_COMMAND_RECORD(Update);

// The subcommands of each group, one namespace per group.
namespace cmd::route {
struct Create {};
BRX_COMMAND_RECORD(Create);
struct Adopted {};
BRX_COMMAND_RECORD(Adopted);
}  // namespace cmd::route

namespace cmd::problem {
struct Create {};
BRX_COMMAND_RECORD(Create);
struct Meta {};
BRX_COMMAND_RECORD(Meta);
struct List {
  std::optional<std::string> q;
  std::optional<std::string> dataset;
  std::optional<std::string> freq;
  std::optional<std::string> source;
  std::optional<std::string> problem_type;
};
BRX_COMMAND_RECORD(List, q, dataset, freq, source, problem_type);
struct Get {
  std::string code;
};
BRX_COMMAND_RECORD(Get, code);
struct Delete {
  std::string code;
};
BRX_COMMAND_RECORD(Delete, code);
}  // namespace cmd::problem

namespace cmd::mine {
struct Start {
  std::string route;
};
BRX_COMMAND_RECORD(Start, route);
struct Runs {
  std::optional<std::string> status;
  std::uint32_t page = 0;
  std::uint32_t size = 0;
};
BRX_COMMAND_RECORD(Runs, status, page, size);
struct Poll {
  std::vector<std::string> ids;
};
BRX_COMMAND_RECORD(Poll, ids);
}  // namespace cmd::mine

namespace cmd::explore {
struct Start {
  std::string problem;
  std::string route;
  std::optional<std::string> conversation_id;
  std::optional<std::string> tool_call_id;
};
BRX_COMMAND_RECORD(Start, problem, route, conversation_id, tool_call_id);
struct Get {
  std::string fc_run_id;
};
BRX_COMMAND_RECORD(Get, fc_run_id);
struct Runs {
  std::optional<std::string> status;
  std::uint32_t page = 0;
  std::uint32_t size = 0;
};
BRX_COMMAND_RECORD(Runs, status, page, size);
struct Poll {
  std::vector<std::string> ids;
};
BRX_COMMAND_RECORD(Poll, ids);
}  // namespace cmd::explore

namespace cmd::factor {
struct Summary {};
BRX_COMMAND_RECORD(Summary);
struct List {
  std::optional<std::string> q;
  std::optional<std::string> route;
  std::optional<std::string> engine;
  std::optional<std::string> tag;
  std::optional<std::string> sort;
  std::optional<std::string> order;
  bool include_deleted = false;
  std::uint32_t page = 0;
  std::uint32_t page_size = 0;
};
BRX_COMMAND_RECORD(List, q, route, engine, tag, sort, order, include_deleted, page, page_size);
struct Get {
  std::string factor_name;
};
BRX_COMMAND_RECORD(Get, factor_name);
struct Delete {
  std::string factor_name;
  std::optional<std::string> reason;
};
BRX_COMMAND_RECORD(Delete, factor_name, reason);
}  // namespace cmd::factor

namespace cmd::factor_routes {
struct List {};
BRX_COMMAND_RECORD(List);
struct Delete {
  std::string code;
  bool force = false;
  bool dry_run = false;
};
BRX_COMMAND_RECORD(Delete, code, force, dry_run);
}  // namespace cmd::factor_routes

namespace cmd::mining {
struct Runs {
  std::optional<std::string> route;
};
BRX_COMMAND_RECORD(Runs, route);
struct Overview {
  std::string run_id;
};
BRX_COMMAND_RECORD(Overview, run_id);
struct Factors {
  std::string run_id;
  std::optional<std::string> q;
  std::optional<std::string> group;
  std::optional<double> pos_min;
  std::optional<std::string> sort;
  std::optional<std::string> order;
  std::uint32_t page = 0;
  std::uint32_t page_size = 0;
};
BRX_COMMAND_RECORD(Factors, run_id, q, group, pos_min, sort, order, page, page_size);
}  // namespace cmd::mining

namespace cmd::strategy {
struct List {
  std::optional<std::string> status;
  std::optional<std::string> q;
  std::optional<std::string> sort;
  std::optional<std::string> order;
  bool with_metrics = false;
  std::uint32_t page = 0;
  std::uint32_t page_size = 0;
};
BRX_COMMAND_RECORD(List, status, q, sort, order, with_metrics, page, page_size);
// The single-code reads.
struct Get {
  std::string code;
};
BRX_COMMAND_RECORD(Get, code);
struct Metrics {
  std::string code;
};
BRX_COMMAND_RECORD(Metrics, code);
struct Nav {
  std::string code;
};
BRX_COMMAND_RECORD(Nav, code);
struct Segments {
  std::string code;
};
BRX_COMMAND_RECORD(Segments, code);
struct Periodic {
  std::string code;
};
BRX_COMMAND_RECORD(Periodic, code);
struct Positions {
  std::string code;
};
BRX_COMMAND_RECORD(Positions, code);
struct LatestPositions {
  std::string weight_type;  // "ts" or "cs": the parser admits no other word
};
BRX_COMMAND_RECORD(LatestPositions, weight_type);
struct RecentEval {
  std::string code;
};
BRX_COMMAND_RECORD(RecentEval, code);
struct Definition {
  std::string code;
};
BRX_COMMAND_RECORD(Definition, code);
struct Trades {
  std::string code;
  std::optional<std::string> year;
  std::optional<std::string> kind;
};
BRX_COMMAND_RECORD(Trades, code, year, kind);
struct Kline {
  std::string code;
  std::string kline_key;
};
BRX_COMMAND_RECORD(Kline, code, kline_key);
struct Status {
  std::string code;
  std::string status;
};
BRX_COMMAND_RECORD(Status, code, status);
struct Register {
  std::vector<std::filesystem::path> files;  // empty: one definition from standard input
};
BRX_COMMAND_RECORD(Register, files);
struct Memo {
  std::string code;
  bool clear = false;
};
BRX_COMMAND_RECORD(Memo, code, clear);
struct TagAdd {
  std::string code;
  std::string tag;
};
BRX_COMMAND_RECORD(TagAdd, code, tag);
struct TagRm {
  std::string code;
  std::string tag;
};
BRX_COMMAND_RECORD(TagRm, code, tag);
}  // namespace cmd::strategy

namespace cmd::experiment {
struct List {};
BRX_COMMAND_RECORD(List);
struct Get {
  std::string id;
};
BRX_COMMAND_RECORD(Get, id);
struct Strategies {
  std::string id;
};
BRX_COMMAND_RECORD(Strategies, id);
struct ReviewMatrix {
  std::string id;
};
BRX_COMMAND_RECORD(ReviewMatrix, id);
struct Delete {
  std::string id;
  std::string code;
};
BRX_COMMAND_RECORD(Delete, id, code);
struct DeleteRun {
  std::string id;
  bool force = false;
};
BRX_COMMAND_RECORD(DeleteRun, id, force);
}  // namespace cmd::experiment

namespace cmd::promote {
struct Start {
  std::string id;
  std::string code;
  std::optional<std::string> memo;
};
BRX_COMMAND_RECORD(Start, id, code, memo);
struct Get {
  std::string promotion_id;
};
BRX_COMMAND_RECORD(Get, promotion_id);
}  // namespace cmd::promote

namespace cmd::gift {
struct Create {
  std::vector<std::string> strategy;
  std::uint32_t max_claims = 0;
  std::uint8_t ttl_days = 0;
};
BRX_COMMAND_RECORD(Create, strategy, max_claims, ttl_days);
struct List {};
BRX_COMMAND_RECORD(List);
struct Revoke {
  std::string gift_code;
};
BRX_COMMAND_RECORD(Revoke, gift_code);
struct Preview {
  std::string gift_code;
};
BRX_COMMAND_RECORD(Preview, gift_code);
struct Claim {
  std::string gift_code;
};
BRX_COMMAND_RECORD(Claim, gift_code);
}  // namespace cmd::gift

namespace cmd::portfolio {
struct List {};
BRX_COMMAND_RECORD(List);
struct Get {
  std::string code;
};
BRX_COMMAND_RECORD(Get, code);
struct Create {};
BRX_COMMAND_RECORD(Create);
}  // namespace cmd::portfolio

namespace cmd::auth {
struct Set {};
BRX_COMMAND_RECORD(Set);
struct Add {
  std::string identity;
  std::optional<std::string> account;
  bool read_only = false;
  bool allow_write = false;
  bool replace = false;
};
BRX_COMMAND_RECORD(Add, identity, account, read_only, allow_write, replace);
struct List {};
BRX_COMMAND_RECORD(List);
struct Use {
  std::string identity;
};
BRX_COMMAND_RECORD(Use, identity);
struct Remove {
  std::string identity;
};
BRX_COMMAND_RECORD(Remove, identity);
struct Status {};
BRX_COMMAND_RECORD(Status);
struct Unset {};
BRX_COMMAND_RECORD(Unset);
}  // namespace cmd::auth

namespace cmd::skills {
// Targets and scopes stay free text; the skills commands judge the words.
struct Install {
  std::string target;
  std::string scope;
};
BRX_COMMAND_RECORD(Install, target, scope);
struct Status {
  std::string target;
  std::string scope;
};
BRX_COMMAND_RECORD(Status, target, scope);
struct Uninstall {
  std::string target;
  std::string scope;
};
BRX_COMMAND_RECORD(Uninstall, target, scope);
struct Permissions {};
BRX_COMMAND_RECORD(Permissions);
struct Show {
  std::optional<std::string> name;
};
BRX_COMMAND_RECORD(Show, name);
}  // namespace cmd::skills

using RouteCmd = std::variant<cmd::route::Create, cmd::route::Adopted>;
using ProblemCmd = std::variant<cmd::problem::Create, cmd::problem::Meta, cmd::problem::List, cmd::problem::Get,
                                cmd::problem::Delete>;
using MineCmd = std::variant<cmd::mine::Start, cmd::mine::Runs, cmd::mine::Poll>;
using ExploreCmd = std::variant<cmd::explore::Start, cmd::explore::Get, cmd::explore::Runs, cmd::explore::Poll>;
using FactorCmd = std::variant<cmd::factor::Summary, cmd::factor::List, cmd::factor::Get, cmd::factor::Delete>;
using FactorRoutesCmd = std::variant<cmd::factor_routes::List, cmd::factor_routes::Delete>;
using MiningCmd = std::variant<cmd::mining::Runs, cmd::mining::Overview, cmd::mining::Factors>;
using StrategyCmd =
    std::variant<cmd::strategy::List, cmd::strategy::Get, cmd::strategy::Metrics, cmd::strategy::Nav,
                 cmd::strategy::Segments, cmd::strategy::Periodic, cmd::strategy::Positions,
                 cmd::strategy::LatestPositions, cmd::strategy::RecentEval, cmd::strategy::Definition,
                 cmd::strategy::Trades, cmd::strategy::Kline, cmd::strategy::Status, cmd::strategy::Register,
                 cmd::strategy::Memo, cmd::strategy::TagAdd, cmd::strategy::TagRm>;
using ExperimentCmd = std::variant<cmd::experiment::List, cmd::experiment::Get, cmd::experiment::Strategies,
                                   cmd::experiment::ReviewMatrix, cmd::experiment::Delete, cmd::experiment::DeleteRun>;
using PromoteCmd = std::variant<cmd::promote::Start, cmd::promote::Get>;
using GiftCmd = std::variant<cmd::gift::Create, cmd::gift::List, cmd::gift::Revoke, cmd::gift::Preview,
                             cmd::gift::Claim>;
using PortfolioCmd = std::variant<cmd::portfolio::List, cmd::portfolio::Get, cmd::portfolio::Create>;
using AuthCmd = std::variant<cmd::auth::Set, cmd::auth::Add, cmd::auth::List, cmd::auth::Use, cmd::auth::Remove,
                             cmd::auth::Status, cmd::auth::Unset>;
using SkillCmd = std::variant<cmd::skills::Install, cmd::skills::Status, cmd::skills::Uninstall,
                              cmd::skills::Permissions, cmd::skills::Show>;

// The nineteen top-level commands, in the order of the root's table.
using Commands = std::variant<Markets, Symbols, Calendar, RouteCmd, ProblemCmd, MineCmd, ExploreCmd, FactorCmd,
                              FactorRoutesCmd, MiningCmd, StrategyCmd, ExperimentCmd, PromoteCmd, GiftCmd,
                              PortfolioCmd, Whoami, Update, AuthCmd, SkillCmd>;

// The parse result of the root command.
struct Cli {
  bool pretty = false;              // --pretty, at any level
  bool version = false;             // -V / --version, root only
  std::optional<Commands> command;  // absent when no command word was given
};
BRX_COMMAND_RECORD(Cli, pretty, version);

// Parse results the records refuse. With the tree and the records in agreement the
// parser has already refused all of these; they guard that agreement.
struct ConversionError {
  enum class Kind : std::uint8_t { MissingArgument, MissingSubcommand, UnrecognizedSubcommand };
  Kind kind = Kind::MissingArgument;
  std::string message;                    // "the following required argument was not provided: code"
  std::vector<std::string> command_path;  // the words of the parse result, for the usage shown
};

// The command the parse result names; fails when it names none or one without a record.
std::expected<Commands, ConversionError> commands_from_matches(const parser::Matches& matches);

// The whole parse result. A first word that is none of the top-level commands leaves
// `command` absent.
std::expected<Cli, ConversionError> cli_from_matches(const parser::Matches& matches);

// The failure rendered against the program's tree like a parse failure; the driver
// reports its first line.
parser::ParseFailure format_conversion_failure(const ConversionError& error);

// One line per disagreement between the records and the rows of `root` (shape, count,
// order and ids of the fields, and whether each member type can hold its row's
// values); empty when they agree.
std::vector<std::string> check_command_records(const parser::Command& root);

}  // namespace brx::cli
