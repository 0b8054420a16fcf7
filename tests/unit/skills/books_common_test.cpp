// The common section where an agent following it word for word would change what the
// person set up: a key changed without the identity's gate and account, a shell that
// mangles a key or garbles the answers, an update rerun that cannot succeed, a
// rate-limited paid start sent again as a mere retry.
#include "skills/books.hpp"

#include "cli/validators.hpp"
#include "error/error_report.hpp"
#include "update/channel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace brx::skills;

bool says(std::string_view text) { return common_section().find(text) != std::string_view::npos; }

TEST(CommonSection, ChangingAKeyKeepsWhatTheIdentityWas) {
  for (const std::string_view said : {
           // auth add writes the whole identity: left out, --read-only turns it writable
           // and --account turns its account into its name.
           // auth list shows the identity's own policy; auth status's readOnly is true of
           // every identity under BRX_READ_ONLY.
           "换 key 用 `brx auth add <name> --replace`（key 走标准输入），它重写整个身份：writePolicy 为 \"deny\"（只读）的"
           "照加 `--read-only`（人要可写才不加），account 不是名字的照加 `--account <account>`；这两样照 `brx auth list` "
           "里那条看，只读别看 `auth status` 的 readOnly（BRX_READ_ONLY 下它总为 true）",
           "不加 `--read-only` 即 allow，不给 `--account` 账户即名字",
           // The older forms drop or overwrite a stored key as well, and auth set gives
           // "default" its own name as account again. Choosing another identity over a
           // read-only one lifts the person's gate as surely as rewriting it.
           "旧用法 `auth set` 不要 --replace 就换掉 \"default\" 的 key，让它可写、账户回到 \"default\" 并成为默认；"
           "`auth unset` 删 \"default\" 和它的 key。`auth add --replace`、`auth set`、`auth unset`、`auth remove`，"
           "还有从 writePolicy 为 \"deny\" 的身份 `auth use` 到别的（人设的只读闸就没了），都由人跑或经人同意",
           "`brx auth remove personal` 删身份和它的 key",
           // The first setup shows the read-only form too.
           "echo '<你的 API key>' | brx auth add personal --allow-write   # 只读身份换成 --read-only\n",
       }) {
    EXPECT_TRUE(says(said)) << said;
  }
  for (const std::string_view gone : {"--allow-write --replace", "把只读身份改成可写都只能", "是只管 default 身份的旧用法",
                                      "让它可写并成为默认", "这几条和 `auth remove`", "只读的照加",
                                      "`auth remove` 都由人跑"}) {
    EXPECT_FALSE(says(gone)) << gone;
  }
}

TEST(CommonSection, UpdateSaysWhatEachChannelAllows) {
  // The command the book hands over is the one brx update runs for Scoop.
  const auto scoop = brx::update::upgrade_command(brx::update::InstallChannel::Scoop);
  ASSERT_TRUE(scoop);
  const std::string scoop_road = "Scoop 装的（命令 `" + std::string(scoop->display) +
                                 "`）别再跑 `brx update`：它自己在运行，Scoop 就不更新；把这条命令交给人在终端里跑。"
                                 "其余渠道可重跑一次";
  EXPECT_TRUE(says(scoop_road)) << scoop_road;
  for (const std::string_view said : {
           "把 remediation.commands 里人那系统的交给人选，Windows 没有 Homebrew",
           "skills.stale 列出标记和 cli_after（没有就 cli）或 brx --version 的 contract 不同的书",
           "程序从不要确认（人在终端上跑 `brx update` 的刷新提问除外）",
           "`$XDG_DATA_HOME/brx/credentials`（它是绝对路径时），否则 `~/.local/share/brx/credentials`",
       }) {
    EXPECT_TRUE(says(said)) << said;
  }
  for (const std::string_view gone : {"（kind \"subprocess\"）：可重跑一次", "把 remediation.commands 交给人选",
                                      "程序从不要确认，", "cli_after（没有就 cli）不同的书", "，没设即 `~/.local/share"}) {
    EXPECT_FALSE(says(gone)) << gone;
  }
}

TEST(CommonSection, WindowsShellsKeepTheKeyAndTheAnswersWhole) {
  for (const std::string_view said : {
           // cmd reads <…> as redirections and changes these characters in an echo.
           "key 用 `echo KEY | brx auth add <name> --allow-write`（KEY 即 key 本身，别带尖括号，cmd 当重定向；"
           "key 含 `& | ^ % < >` 就别用，请人照\"前置\"粘贴）",
           // Windows PowerShell reads a program's answers in the console's code page.
           "`[Console]::OutputEncoding = [System.Text.UTF8Encoding]::new($false)`（5.1 不设它，brx 回的中文读来是乱码）",
           "- exit 0，memo 开头多了个看不见的字符：开头的 BOM 当字符写进了 memo；去掉再整段重写。",
       }) {
    EXPECT_TRUE(says(said)) << said;
  }
  EXPECT_FALSE(says("`echo <key> |"));
  // What the memo bullet says: a leading byte-order mark is no white space, so it stays.
  const auto memo = brx::cli::normalize_memo("\xEF\xBB\xBF" "2025-06-02 入库", "empty");
  ASSERT_TRUE(memo);
  EXPECT_TRUE(memo->starts_with("\xEF\xBB\xBF"));
}

TEST(CommonSection, ARateLimitedPaidStartIsCheckedNotRetried) {
  // A paid start's 429 comes with the same flags as a read's.
  const brx::ErrorReport r = brx::error_report(brx::err::Api{429, "RATE_LIMITED", "Too Many Requests", 3000});
  ASSERT_EQ(brx::exit_code(r), 5);
  ASSERT_EQ(r.retryable, true);
  ASSERT_EQ(r.retryAfterMs, 3000u);
  EXPECT_TRUE(says("retryable 为 false 别重试；为 true（带着 retryAfterMs 也一样）只说读可以重来：花钱的写（如 start 的 429）"
                   "不能凭它再发，照它那册的查证走，再发由人说了算。"));
  EXPECT_FALSE(says("retryable 为 false 别重试。"));
  EXPECT_TRUE(says("RATE_LIMITED 是 retry_later（读由程序自己重试；花钱的写因它（429）或 5xx 以 exit 5 结束，"
                   "照它那册 exit 5 的查证办法，再发要人同意；"));
  EXPECT_FALSE(says("RATE_LIMITED 是 retry_later（可重试"));
}

// A write the platform took whose answer could not be printed: the result is looked up,
// never bought again; the program gives it so.
TEST(CommonSection, AWriteWhoseResultWasNotPrintedIsLookedUpNotSentAgain) {
  EXPECT_TRUE(says("kind \"internal\" 的 exit 7 是写已被平台接受、结果却没能打到标准输出（如磁盘满）：写已成，按 verifyWith "
                   "找回结果（run id、新 code），别再发；读的结果打不出来是 exit 6"));
  const auto after_write = brx::error_report(brx::err::OutputFailed{"No space left on device", "brx portfolio list"});
  EXPECT_EQ(brx::kind_text(after_write.kind), "internal");
  EXPECT_EQ(brx::exit_code(after_write), 7);
  EXPECT_EQ(brx::exit_code(brx::error_report(brx::err::OutputFailed{"No space left on device", ""})), 6);
}

}  // namespace
