// The common section where an agent following it word for word would change what the
// person set up: a key changed without the identity's gate and account, a shell that
// mangles a key or garbles the answers, an update rerun that cannot succeed, a
// rate-limited paid start sent again as a mere retry.
#include "skills/books.hpp"

#include "cli/validators.hpp"
#include "client/write.hpp"
#include "error/error_report.hpp"
#include "input/stdin_text.hpp"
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
           // What Windows editors and Windows PowerShell 5 save.
           "- 开头一个 BOM（Windows 编辑器常加）程序会去掉，请求体、memo、定义文件都一样，不用管。",
           "- exit 2 fix_params，\"读取 stdin 失败: 内容是 UTF-16 编码…\"：存成了 UTF-16（PowerShell 5.1 的 `>` 就这样存），"
           "没发也没存；另存为 UTF-8 再来。",
       }) {
    EXPECT_TRUE(says(said)) << said;
  }
  EXPECT_FALSE(says("`echo <key> |"));
  EXPECT_FALSE(says("开头的 BOM 当字符写进了 memo"));
  EXPECT_FALSE(says("开头有 BOM，去掉"));
  // What the bullets say of the reading: one leading mark goes, UTF-16 is the caller's to fix.
  EXPECT_EQ(brx::input::text_from_bytes("\xEF\xBB\xBF" "2025-06-02 入库"), "2025-06-02 入库");
  const auto utf16 = brx::input::text_from_bytes(std::string("\xFF\xFE" "2\0", 4));
  ASSERT_FALSE(utf16);
  EXPECT_EQ(utf16.error(), brx::input::TextFault::utf16);
  const std::string_view refusal = brx::input::fault_text(brx::input::TextFault::utf16);
  ASSERT_TRUE(refusal.starts_with("内容是 UTF-16 编码，")) << refusal;
  EXPECT_TRUE(says("\"读取 stdin 失败: 内容是 UTF-16 编码…\""));
}

TEST(CommonSection, ARateLimitedPaidStartIsCheckedNotRetried) {
  // A read's 429 may be repeated; a paid start's, through the write rule, may not, and names its check.
  const brx::err::Api limited{429, "RATE_LIMITED", "Too Many Requests", 3000};
  const brx::ErrorReport read = brx::error_report(limited);
  ASSERT_EQ(brx::exit_code(read), 5);
  ASSERT_EQ(read.retryable, true);
  const brx::ErrorReport start =
      brx::error_report(brx::client::as_write_failure(limited, "brx mine runs --status active"));
  ASSERT_EQ(brx::exit_code(start), 5);
  ASSERT_EQ(start.retryable, false);
  ASSERT_EQ(start.retryAfterMs, 3000u);
  ASSERT_TRUE(start.remediation);
  EXPECT_EQ((*start.remediation)["verifyWith"], "brx mine runs --status active");
  EXPECT_TRUE(says("retryable 为 false 别重试；为 true（带着 retryAfterMs 也一样）只说读可以重来。写回 429、5xx 也是 exit 5，"
                   "但 retryable 为 false、带 verifyWith：可能已受理，先照它和那册的查证走，再发由人说了算。"));
  EXPECT_TRUE(says("写：429、5xx 带 verifyWith，不说明没受理，照 exit 7 查证，花钱的再发一律要人同意"));
  EXPECT_FALSE(says("花钱的写（如 start 的 429）不能凭它再发"));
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
