// Subcommands of `auth`: the identities of the local credential store.
#include "cli/commands/subcommands.hpp"

namespace brx::cli {
namespace {

using namespace parser;

constexpr Arg kAddArgs[] = {
    positional("identity"),
    option("account").help("账户归属；缺省与 identity 同名"),
    flag("read_only").help("本地强制只读，所有写/触发请求均不发送"),
    flag("allow_write").help("允许 CLI 发写请求；实际权限仍以后端 key scope 为准"),
    flag("replace").help("显式覆盖同名身份"),
};
constexpr Arg kIdentityArgs[] = {positional("identity")};

// A token typed as an argument is in the shell's history and the agent's transcript
// already; quoted back in the error line it would go on into the logs as well.
constexpr std::string_view kTokenNotAnArgument =
    "多余的参数（未显示）：token 只从 stdin 读取，不能写在命令行上；若命令行上写了 token，应视为已泄露，请作废后重新生成";

constexpr Command kAuthCommands[] = {
    leaf("set", "兼容旧版：从 stdin 覆盖 default 身份并设为默认").refuses_unquoted(kTokenNotAnArgument),
    leaf("add", "添加命名身份；token 从 stdin 读取", kAddArgs).refuses_unquoted(kTokenNotAnArgument),
    leaf("list", "列出全部身份及当前默认身份（不打印 token）"),
    leaf("use", "设置机器级持久默认身份", kIdentityArgs),
    leaf("remove", "删除命名身份；若它是默认身份则同时清空默认选择", kIdentityArgs),
    leaf("status", "报告当前身份与最终只读状态（JSON，不打印 token）"),
    leaf("unset", "兼容旧版：只删除 default 身份"),
};

}  // namespace

std::span<const Command> auth_subcommands() { return kAuthCommands; }

}  // namespace brx::cli
