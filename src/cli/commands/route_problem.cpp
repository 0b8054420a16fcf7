// Subcommands of `route` and `problem`.
#include "cli/commands/subcommands.hpp"

namespace brx::cli {
namespace {

using namespace parser;

// Neither route row takes arguments; per its help, create reads its whole JSON body from stdin
// rather than from flags.
constexpr Command kRouteCommands[] = {
    leaf("create", "创建研究方向（写）：从 stdin 读一份 JSON body，POST /strategy/routes，返回 {routeCode}"),
    leaf("adopted", "已采用路线列表（读）：GET /strategy/routes/adopted，供 explore 挑 routeCode"),
};

// Every filter is an optional text passed on as typed; the last one is given the name type through
// named().
constexpr Arg kProblemListArgs[] = {
    option("q"),
    option("dataset"),
    option("freq"),
    option("source"),
    option("problem_type").named("type"),
};
// Shared by get and delete, which both put the problem's code into the request path.
constexpr Arg kProblemCodeArgs[] = {positional("code")};

// Only list, get and delete carry argument tables; create, like route create, takes its body from
// stdin.
constexpr Command kProblemCommands[] = {
    leaf("create", "创建研究问题（写）：从 stdin 读一份 JSON body，POST /strategy/problems，返回 {problemCode}"),
    leaf("meta", "元数据（读）：GET /research/problems/meta —— 建 problem 前发现合法 type/dataset/freq"),
    leaf("list", "研究问题列表（读）：GET /research/problems", kProblemListArgs),
    leaf("get", "研究问题详情（读）：GET /research/problems/{code}", kProblemCodeArgs),
    leaf("delete", "删除用户研究问题（写，物理删，不重试）：DELETE /research/problems/{code}", kProblemCodeArgs),
};

}  // namespace

std::span<const Command> route_subcommands() { return kRouteCommands; }
std::span<const Command> problem_subcommands() { return kProblemCommands; }

}  // namespace brx::cli
