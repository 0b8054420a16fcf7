// Subcommands of the research groups `experiment`, `promote` and `gift`.
#include "cli/commands/defaults.hpp"
#include "cli/commands/subcommands.hpp"

namespace brx::cli {
namespace {

using namespace parser;

// Used by get, strategies and review-matrix, whose records each hold this one positional in a
// std::string id.
constexpr Arg kIdArgs[] = {positional("id")};
// Row order fills cmd::experiment::Delete's fields: id first, then code.
constexpr Arg kExperimentDeleteArgs[] = {
    positional("id"),
    positional("code"),
};
// Fills DeleteRun's fields in order: the std::string id, then the bool force.
constexpr Arg kDeleteRunArgs[] = {
    positional("id"),
    flag("force").help("越过「目录最近有写入」软护栏；对「实盘更新任务正在运行」无效（那条硬拒绝）"),
};

// Row order is ExperimentCmd's alternative order. list selects index 0 and delete-run selects
// index 5, so a moved row needs its record moved in the variant.
constexpr Command kExperimentCommands[] = {
    leaf("list", "列表（读）：GET /research/experiments"),
    leaf("get", "概览（读）：GET /research/experiments/{id}", kIdArgs),
    leaf("strategies", "候选策略（读）：GET /research/experiments/{id}/strategies", kIdArgs),
    leaf("review-matrix", "评审矩阵（读）：GET /research/experiments/{id}/review-matrix", kIdArgs),
    leaf("delete", "删除未入库候选（写，不重试）：DELETE /research/experiments/{id}/strategies/{code}",
         kExperimentDeleteArgs),
    leaf("delete-run", "删整次探索执行（写，物理删，不重试）：DELETE /research/experiments/{id}", kDeleteRunArgs),
};

// After the two required positionals, the optional memo fills promote::Start's
// std::optional<std::string> memo.
constexpr Arg kPromoteStartArgs[] = {
    positional("id"),
    positional("code"),
    option("memo").help(
        "顺带写入用户笔记。⚠️ 后端**只在本次真的新插入时**写入：该策略若已在实盘库里 （promote "
        "复用已有记录），这个 memo 会被静默忽略、不报错。要改已入库策略的 笔记请用 `brx strategy memo <code>`。"),
};
constexpr Arg kPromoteGetArgs[] = {positional("promotion_id")};

// start and get match PromoteCmd's two alternatives, in this order.
constexpr Command kPromoteCommands[] = {
    leaf("start", "保存入库（写，触 FC 实时结果预热，不重试；受理后消费候选产物）", kPromoteStartArgs),
    leaf("get", "轮询 promote 终态（读）：GET /research/promotions/{promotion_id}", kPromoteGetArgs),
};

// The kind picks the member type: repeated strategy gives std::vector<std::string>, U32 gives
// std::uint32_t and U8 gives std::uint8_t. ttl_days takes its default text from defaults.hpp,
// which the validators also read.
constexpr Arg kGiftCreateArgs[] = {
    option("strategy").repeated().shown_as("CODE").help("要赠予的实盘库策略编号，可重复传，1～10 条（重复项会去重）"),
    option("max_claims", Kind::U32).required().help("允许领取的**去重人数**上限，1～100（同一人重复领取幂等，不多占名额）"),
    option("ttl_days", Kind::U8).defaults(kDefaultTtlDaysText).help("有效期天数，仅 1 / 3 / 7"),
};
// revoke, preview and claim each read this into a std::string gift_code.
constexpr Arg kGiftCodeArgs[] = {positional("gift_code")};

// Row order follows GiftCmd. Each long_about begins with its row's one-line text.
constexpr Command kGiftCommands[] = {
    leaf("create", "发赠予码（写，不重试）：POST /research/gifts", kGiftCreateArgs)
        .long_about("发赠予码（写，不重试）：POST /research/gifts\n\n"
                    "⚠️ 码本身就是这些策略的访问凭证：拿到码的人不需要别的授权就能领走完整定义， "
                    "且**发出即不可撤回地披露**（`revoke` 只挡得住还没领的人）。"),
    leaf("list", "我发出的、尚未过期的码（读）：GET /research/gifts"),
    leaf("revoke", "撤回自己发出的码（写，不重试）：DELETE /research/gifts/{gift_code}", kGiftCodeArgs),
    leaf("preview", "领取前预览（读，零副作用）：GET /research/gifts/{gift_code}/preview", kGiftCodeArgs),
    leaf("claim", "领取（写，不重试）：POST /research/gifts/{gift_code}/claim", kGiftCodeArgs)
        .long_about("领取（写，不重试）：POST /research/gifts/{gift_code}/claim\n\n"
                    "副本落进自己的实盘库，状态固定「暂停」，不带 memo/tags；后续操作用返回的 "
                    "`strategy_code`（撞名会带 `_G{n}` 后缀），不是 `origin_strategy_code`。"),
};

}  // namespace

// Each returns a span over a namespace-scope constexpr array, so the span stays valid for the
// whole run.
std::span<const Command> experiment_subcommands() { return kExperimentCommands; }
std::span<const Command> promote_subcommands() { return kPromoteCommands; }
std::span<const Command> gift_subcommands() { return kGiftCommands; }

}  // namespace brx::cli
