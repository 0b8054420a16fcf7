// Subcommands of `mine` and `explore`, the strategy-job side.
#include "cli/commands/defaults.hpp"
#include "cli/commands/subcommands.hpp"

namespace brx::cli {
namespace {

using namespace parser;

constexpr std::string_view kIdsHelp = "一个或多个 fcRunId（空格分隔）";

// Both run listings page the same way.
constexpr Arg kRunsArgs[] = {
    option("status"),
    option("page", Kind::U32).defaults(kDefaultPageText),
    option("size", Kind::U32).defaults(kDefaultSizeText),
};
// A single repeated positional, collected into Poll's std::vector<std::string> ids in both groups.
constexpr Arg kPollArgs[] = {positional("ids").repeated().help(kIdsHelp)};

// This is a required option rather than a positional, and it still fills a plain std::string route
// in mine::Start.
constexpr Arg kMineStartArgs[] = {option("route").required()};

// The order start, runs, poll is MineCmd's alternative order.
constexpr Command kMineCommands[] = {
    leaf("start", "触发因子挖掘（写，扣费）：POST /strategy/miner/runs，返回 {fcRunId,status,routeCode}", kMineStartArgs),
    leaf("runs", "策略挖掘运行列表（读，分页）：GET /strategy/miner/runs", kRunsArgs),
    leaf("poll", "批量轮询进度（读）：POST /strategy/miner/poll，最多 100 个 fcRunId", kPollArgs),
};

// The two required options fill std::string members and the other two fill
// std::optional<std::string>, in explore::Start's field order.
constexpr Arg kExploreStartArgs[] = {
    option("problem").required(),
    option("route").required(),
    option("conversation_id"),
    option("tool_call_id"),
};
constexpr Arg kExploreGetArgs[] = {positional("fc_run_id")};

// Rows follow ExploreCmd: start, get, runs, poll. runs and poll reuse the tables shared with mine.
constexpr Command kExploreCommands[] = {
    leaf("start", "触发策略探索（写，扣费）：POST /strategy/explore，返回 {fcRunId,status}", kExploreStartArgs),
    leaf("get", "单个探索任务实时进度（读）：GET /strategy/explore/{fcRunId}", kExploreGetArgs),
    leaf("runs", "探索运行列表（读，分页）：GET /strategy/explore/runs", kRunsArgs),
    leaf("poll", "批量轮询进度（读）：POST /strategy/explore/poll，最多 100 个 fcRunId", kPollArgs),
};

}  // namespace

std::span<const Command> mine_subcommands() { return kMineCommands; }
std::span<const Command> explore_subcommands() { return kExploreCommands; }

}  // namespace brx::cli
