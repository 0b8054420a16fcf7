// The seventeen subcommands of `strategy`: twelve reads and five writes.
#include "cli/commands/defaults.hpp"
#include "cli/commands/subcommands.hpp"

namespace brx::cli {
namespace {

using namespace parser;

// The only two words latest-positions accepts for weight_type; one_of checks the given word
// against this list.
constexpr std::string_view kWeightTypes[] = {"ts", "cs"};

// Status, q, sort and order go out as free text; page and page_size are read as Kind::U32 and fall
// back to the shared default texts when not given.
constexpr Arg kListArgs[] = {
    option("status"),
    option("q"),
    option("sort"),
    option("order"),
    flag("with_metrics"),
    option("page", Kind::U32).defaults(kDefaultPageText),
    option("page_size", Kind::U32).defaults(kDefaultSizeText),
};
// Used by every read that names one strategy by its code alone, which becomes the single
// placeholder of its path.
constexpr Arg kCodeArgs[] = {positional("code")};
// No code here: this read spans strategies, so the weight type is its one argument and is
// required.
constexpr Arg kLatestPositionsArgs[] = {
    option("weight_type").one_of(kWeightTypes).required().help("ts = 时序策略逐标的最新权重；cs = 截面策略最新完整截面"),
};
// Year and kind are both optional, so trades can be asked for without narrowing the review.
constexpr Arg kTradesArgs[] = {
    positional("code"),
    option("year"),
    option("kind"),
};
// Two positionals in this order: the strategy code, then the key of the trade whose K line is
// read.
constexpr Arg kKlineArgs[] = {
    positional("code"),
    positional("kline_key"),
};
// The new state is a required option after the code, so a status change cannot be sent without
// one.
constexpr Arg kStatusArgs[] = {
    positional("code"),
    option("status").required(),
};
// The file list may be left out; per the help, one definition is then read from stdin, and a
// single upload holds 1 to 100 files.
constexpr Arg kRegisterArgs[] = {
    positional("files", Kind::Path).repeated().shown_as("FILE").help("待登记的 JSON/TOML 文件；不传则读取 stdin（单份定义）"),
};
// The memo text itself comes from stdin, so no option holds it; clear writes the empty string and
// skips stdin.
constexpr Arg kMemoArgs[] = {
    positional("code"),
    flag("clear").help("清除已有笔记（写入空串）。给了这个就不读 stdin。"),
};
// Adding takes the tag as a required option, while removing takes it as a second positional
// because it becomes part of the DELETE path.
constexpr Arg kTagAddArgs[] = {
    positional("code"),
    option("tag").required(),
};
constexpr Arg kTagRmArgs[] = {
    positional("code"),
    positional("tag"),
};

// Twelve reads come first and five writes follow; status, register and memo say in their help that
// they are never retried.
constexpr Command kStrategyCommands[] = {
    leaf("list", "实盘库列表（读）：GET /research/strategies", kListArgs),
    leaf("get", "详情（读）：GET /research/strategies/{code}", kCodeArgs),
    leaf("metrics", "指标（读）：GET /research/strategies/{code}/metrics", kCodeArgs),
    leaf("nav", "净值（读）：GET /research/strategies/{code}/nav", kCodeArgs),
    leaf("segments", "分时段（读）：GET /research/strategies/{code}/segments", kCodeArgs),
    leaf("periodic", "月度/年度（读）：GET /research/strategies/{code}/periodic", kCodeArgs),
    leaf("positions", "持仓（读）：GET /research/strategies/{code}/positions", kCodeArgs),
    leaf("latest-positions", "批量最新仓位（读）：GET /research/strategies/positions/latest?weight_type=ts|cs",
         kLatestPositionsArgs),
    leaf("recent-eval", "近期评估（读）：GET /research/strategies/{code}/recent-eval", kCodeArgs),
    leaf("definition", "定义（读）：GET /research/strategies/{code}/definition", kCodeArgs),
    leaf("trades", "关键交易复盘（读）：GET /research/strategies/{code}/trades", kTradesArgs),
    leaf("kline", "出入场 K 线（读）：GET /research/strategies/{code}/trades/{kline_key}/kline", kKlineArgs),
    leaf("status", "切换实盘状态（写，不重试）：PATCH /strategy/realtime/strategies/{code}/status", kStatusArgs),
    leaf("register",
         "批量登记策略进实盘库（写，不重试）：POST /research/strategy-imports 给文件参数时一次上传 1–100 份 "
         "JSON/TOML；不传文件时从 stdin 读一份。 JSON 走 `strategy definition <code>` 的输出形态，由 CLI 转成 "
         "TOML 再上传。 ⚠️ 这不是研究流程的入口——它不跑回测，策略直接进实盘库（暂停态）且没有任何 "
         "样本内外指标。只用于克隆/迁移**已经验证过**的策略。",
         kRegisterArgs),
    leaf("memo",
         "写用户笔记（写，不重试）：PATCH /research/strategies/{code}/memo 笔记内容从 stdin 读（长文本/换行不必在 "
         "shell 里转义）；清除已有笔记要显式 `--clear`。",
         kMemoArgs),
    leaf("tag-add", "加标签（写）：POST /research/strategies/{code}/tags", kTagAddArgs),
    leaf("tag-rm", "删标签（写）：DELETE /research/strategies/{code}/tags/{tag}", kTagRmArgs),
};

}  // namespace

std::span<const Command> strategy_subcommands() { return kStrategyCommands; }

}  // namespace brx::cli
