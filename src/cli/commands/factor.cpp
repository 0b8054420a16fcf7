// Subcommands of the factor groups: `factor`, `factor-routes` and `mining`.
#include "cli/commands/defaults.hpp"
#include "cli/commands/subcommands.hpp"

namespace brx::cli {
namespace {

using namespace parser;

// There is one row per field of cmd::factor::List, in the same order. page and page_size are U32
// with the default texts "1" and "5" from defaults.hpp.
constexpr Arg kFactorListArgs[] = {
    option("q"),
    option("route"),
    option("engine"),
    option("tag"),
    option("sort"),
    option("order"),
    flag("include_deleted"),
    option("page", Kind::U32).defaults(kDefaultPageText),
    option("page_size", Kind::U32).defaults(kDefaultSizeText),
};
constexpr Arg kFactorGetArgs[] = {positional("factor_name")};
// The required factor_name comes first, then the optional reason, which is held as
// std::optional<std::string>.
constexpr Arg kFactorDeleteArgs[] = {
    positional("factor_name"),
    option("reason"),
};

// Rows follow FactorCmd's order: summary, list, get, delete.
constexpr Command kFactorCommands[] = {
    leaf("summary", "概览统计（读）：GET /research/factors/summary"),
    leaf("list", "因子列表（读，分页/筛选/排序）：GET /research/factors", kFactorListArgs),
    leaf("get", "单因子详情（读）：GET /research/factors/{factor_name}", kFactorGetArgs),
    leaf("delete", "逻辑审核·软删（写，不重试）：DELETE /research/factors/{factor_name}", kFactorDeleteArgs),
};

// Both flags fill factor_routes::Delete's bools after code, in row order.
constexpr Arg kFactorRoutesDeleteArgs[] = {
    positional("code"),
    flag("force").help("越过两条软护栏（名下仍有因子 / 执行目录最近有写入）"),
    flag("dry_run").help("只预告将删几次执行、将留几个孤儿因子，零修改"),
};

constexpr Command kFactorRoutesCommands[] = {
    leaf("list", "路线全集（读）：GET /research/factor-routes"),
    leaf("delete", "删路线 + 级联删名下挖掘执行（写，物理删，不重试）：DELETE /research/factor-routes/{code}",
         kFactorRoutesDeleteArgs),
};

// runs takes only an optional route, held as std::optional<std::string>.
constexpr Arg kMiningRunsArgs[] = {option("route")};
constexpr Arg kMiningOverviewArgs[] = {positional("run_id")};
// pos_min is the only F64 row in these tables. It fills cmd::mining::Factors'
// std::optional<double>.
constexpr Arg kMiningFactorsArgs[] = {
    positional("run_id"),
    option("q"),
    option("group"),
    option("pos_min", Kind::F64),
    option("sort"),
    option("order"),
    option("page", Kind::U32).defaults(kDefaultPageText),
    option("page_size", Kind::U32).defaults(kDefaultSizeText),
};

// Order here is MiningCmd's alternative order: runs, overview, factors.
constexpr Command kMiningCommands[] = {
    leaf("runs", "挖掘 run 列表（读）：GET /research/mining/runs", kMiningRunsArgs),
    leaf("overview", "单次 run 概览（读）：GET /research/mining/{run_id}/overview", kMiningOverviewArgs),
    leaf("factors", "单次 run 挖出的因子（读，分页/筛选/排序）：GET /research/mining/{run_id}/factors",
         kMiningFactorsArgs),
};

}  // namespace

// Each returns a span over one of this file's static tables.
std::span<const Command> factor_subcommands() { return kFactorCommands; }
std::span<const Command> factor_routes_subcommands() { return kFactorRoutesCommands; }
std::span<const Command> mining_subcommands() { return kMiningCommands; }

}  // namespace brx::cli
