/*
 * Builds the brx command tree once: the root row with its two flags and the nineteen-row top-level
 * table. Both are held in function-local statics, so every call returns the same objects. The
 * position of each row in the table decides which Commands alternative its parse result becomes.
 */
#include "cli/commands/root.hpp"

namespace brx::cli {
namespace {

using namespace parser;

constexpr std::string_view kRootAbout =
    "Borealix开放平台执行器（面向 AI agent）：市场数据只读查询 + 策略业务创建/触发";

// These rows fill Cli's fields in the same order, pretty and then version, as its record declares
// them.
constexpr Arg kRootArgs[] = {
    flag("pretty").everywhere().help("人类排障用的美化输出（agent 勿用；不改变字段与结构）"),
    flag("version").short_flag('V').help("输出 CLI 与契约版本的 JSON"),
};

}  // namespace

// A row's position is the index of its alternative in Commands, so markets is 0 and skills is 18.
// Inserting or moving a row means moving its record to the same place in that variant.
std::span<const Command> augment_subcommands() {
  // A group's subcommand table comes from its own file; a group that has none yet
  // parses like a group whose subcommand was not recognised.
  static const Command kCommands[] = {
      leaf("markets", "数据集及标的数量（先用它选 market）"),
      leaf("symbols", "标的分页查询；带 --keyword 即为搜索"),
      leaf("calendar", "交易日历"),
      group("route", "研究方向：创建（写）/ 查已采用路线（读）"),
      group("problem", "研究问题：创建·删除（写）/ 元数据·列表·详情（研究面读）"),
      group("mine", "因子挖掘（策略业务）：触发（写）/ 列表 / 批量轮询"),
      group("explore", "策略探索：触发（写）/ 单查 / 列表 / 批量轮询"),
      group("factor", "因子库（研究面读）：概览 / 列表 / 详情 / 软删"),
      group("factor-routes", "研究方向全集（研究面读）：GET /research/factor-routes"),
      group("mining", "因子挖掘成果（研究面读）：run 列表 / overview / 挖出的因子清单"),
      group("strategy", "实盘策略（研究面读 + 实盘写）：库/详情/富读 + 状态/标签"),
      group("experiment", "探索实验（研究面）：列表 / 概览 / 候选 / 评审矩阵 / 删除候选"),
      group("promote", "保存入库（写）+ 轮询：候选策略 → 暂停态策略资产"),
      group("gift", "策略赠予（研究面）：发码 / 我发出的码 / 撤回 / 预览 / 领取"),
      group("portfolio", "组合资产（研究面读 + 花钱写）：库列表/详情 + 建组合（触发 FC 组合优化）"),
      leaf("whoami", "开放平台身份自检（研究面读）：GET /research/whoami"),
      leaf("update", "自更新：按安装渠道（Homebrew/Scoop/pipx/uv）升级，随后核对本机技能副本"),
      group("auth", "凭据管理"),
      group("skills", "技能套件：安装到 harness / 查状态 / 卸载 / 权限建议 / 直读"),
  };
  // The span points into a function-local static, so it stays valid after the function returns.
  return kCommands;
}

const Command& cli_command() {
  // Built on the first call. C++ runs the initialization of a static local only once, even when
  // callers race.
  static const Command kRoot = program("brx", kRootAbout, kRootArgs, augment_subcommands());
  return kRoot;
}

}  // namespace brx::cli
