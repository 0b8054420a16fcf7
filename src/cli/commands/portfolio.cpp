// Subcommands of `portfolio`.
#include "cli/commands/subcommands.hpp"

namespace brx::cli {
namespace {

using namespace parser;

// Fills portfolio::Get's std::string code.
constexpr Arg kGetArgs[] = {positional("code")};

// list and create take no arguments, matching their empty records. Row order is PortfolioCmd's
// order: list, get, create.
constexpr Command kPortfolioCommands[] = {
    leaf("list", "组合库列表（读，无查询参数，永远全量）：GET /research/portfolios"),
    leaf("get",
         "组合详情（读）：GET /research/portfolios/{code} ⚠️ 生成中/生成失败也是 404——轮询建组合进度用 "
         "`portfolio list` 的 job_status，别用这个",
         kGetArgs),
    leaf("create",
         "建组合（写，触发 FC 组合优化，扣费，不重试）：从 stdin 读一份 JSON body， POST "
         "/research/portfolios，返回 {portfolio_code,status:\"pending\"}"),
};

}  // namespace

std::span<const Command> portfolio_subcommands() { return kPortfolioCommands; }

}  // namespace brx::cli
