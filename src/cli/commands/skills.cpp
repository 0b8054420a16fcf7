// Subcommands of `skills`. Targets and scopes are free text here; the skills
// commands judge the words.
#include "cli/commands/subcommands.hpp"

namespace brx::cli {
namespace {

using namespace parser;

constexpr std::string_view kDefaultTarget = "claude";
constexpr std::string_view kDefaultScope = "user";
constexpr std::string_view kTargetHelp = "claude | codex | openclaw | hermes | all";

constexpr Arg kInstallArgs[] = {
    option("target").defaults(kDefaultTarget).help("claude | codex | openclaw | hermes | all（all = 本机装了的那些）"),
    option("scope").defaults(kDefaultScope).help("user = 跨项目个人能力（默认）；project = 随当前仓库"),
};
// `status` and `uninstall` take the same pair with shorter help.
constexpr Arg kTargetScopeArgs[] = {
    option("target").defaults(kDefaultTarget).help(kTargetHelp),
    option("scope").defaults(kDefaultScope),
};
constexpr Arg kShowArgs[] = {positional("name").optional()};

constexpr Command kSkillsCommands[] = {
    leaf("install", "安装技能包到 harness 的技能目录（只写自己的目录，不碰任何配置文件）", kInstallArgs),
    leaf("status", "装没装 / 版本对不对（needs_install 为 true 就重装）", kTargetScopeArgs),
    leaf("uninstall", "卸载（只删带 brx 安装标记的目录）", kTargetScopeArgs),
    leaf("permissions", "打印建议的 HITL 权限规则（只输出文本，不改任何配置）"),
    leaf("show", "直读技能正文：装不了的 harness 的兜底，也用于排障", kShowArgs),
};

}  // namespace

std::span<const Command> skills_subcommands() { return kSkillsCommands; }

}  // namespace brx::cli
