// The carried books: their form, the rendering of the common section into them,
// and fixed anchors of the texts.
#include "skills/books.hpp"

#include "unit/skills/book_check.hpp"
#include "unit/skills/record_shape.hpp"

#include "cli/validators.hpp"
#include "error/error_report.hpp"
#include "support/files.hpp"
#include "update/update.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace brx::skills;

std::size_t count(std::string_view hay, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

TEST(SkillBooks, TableOrderAndForm) {
  const char* keys[] = {"factor", "strategy", "guide", "portfolio"};
  ASSERT_EQ(skill_books().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& b = skill_books()[i];
    EXPECT_EQ(b.key, keys[i]);
    EXPECT_EQ(b.dir, "brx-" + std::string(keys[i]));
    const std::string head = "---\nname: brx-" + std::string(keys[i]) + "\ndescription: ";
    EXPECT_TRUE(b.text.starts_with(head)) << b.key;
    const auto fm_end = b.text.find("\n---\n\n# brx 技能 · " + std::string(keys[i]) + "（");
    EXPECT_NE(fm_end, std::string_view::npos) << b.key;
    EXPECT_EQ(count(b.text.substr(0, fm_end), "\n"), 2u) << b.key;  // four lines of front matter
    EXPECT_EQ(count(b.text, "\n<!-- COMMON -->\n"), 1u) << b.key;
    EXPECT_LT(b.text.find("<!-- COMMON -->"), b.text.find("\n## ")) << b.key;
    EXPECT_TRUE(b.text.ends_with("\n")) << b.key;
    EXPECT_EQ(find_skill_book(keys[i]), &b);
  }
  EXPECT_EQ(find_skill_book("Guide"), nullptr);
  EXPECT_TRUE(common_section().starts_with("## 技能四册（装不了本套件的 harness：直读正文照做）\n"));
  EXPECT_TRUE(common_section().ends_with("\n"));
}

TEST(SkillBooks, FixedAnchorsOfTheTexts) {
  const std::string_view anchors[][2] = {
      {"factor", "description: 用 brx CLI 管理Borealix（Borealix）量化平台上的因子资产——浏览/筛选/排序因子库、看某次挖掘 "
                 "run 挖出了什么、查单因子多问题评估、软删不成立的因子。当用户提到「我的因子库」「挖出来的因子」「因子表现/"
                 "夏普」「这次挖矿结果」「清理/删因子」，或要在挖矿跑完后查看成果时使用。不负责触发挖矿本身（那是 "
                 "brx-guide）。\n"},
      {"strategy", "\n## 5) 做笔记（`memo`）—— 默认动作，不是可选项\n"},
      {"strategy", "\n### 该写什么：判据只有一条——这条信息以后还查不查得回来\n"},
      {"guide", "\n### ③ 触发挖因子（写 · 花钱 · ⚠️ 必须先问人）\n"},
      {"guide", "description: Borealix（Borealix）量化平台的投研路线规划师——带用户把一句模糊的想法，一步步走成可落地的量化"
                "研究：聊清想法 → 定研究方向(route) → 挖因子(mine) → 定研究问题(problem) → 策略探索(explore)。"},
      {"portfolio", "\n## 2) 生成中怎么知道好了没\n"},
      {"portfolio", "description: 用 brx CLI 管理Borealix（Borealix）量化平台上的组合（portfolio）资产——"},
      // The statements an agent's next step hangs on: paying twice, deleting without
      // consent, polling without end, and reading the program's answers right.
      {"guide", "删问题（`problem delete`）、删路线（`factor-routes delete`）不可撤回，这几样每次都先问人"},
      {"guide", "active 里没有不等于没开跑"},
      {"guide", "再不带 `--status` 按 total 翻完"},
      {"guide", "仍没有，才把查证结果告诉人：没查到也不担保没开跑"},
      {"guide", "拉长间隔后仍很久不动就停下"},
      {"portfolio", "很久仍是 \"pending\" 就停下告诉人"},
      {"guide", "（errorCode、errorMessage、resultPath、finishedAt 缺时 null，createdAt 总有）"},
      {"strategy", "也可能带别的 status：只认 action 和 code，别看 status"},
      {"strategy", "超过 4 MiB 是 exit 2 fix_params（\"读取 stdin 失败: 内容超过 4 MiB 上限\"）"},
      {"strategy", "超过 64 KiB 是 exit 2 fix_params（\"读取 stdin 失败: 内容超过 64 KiB 上限\"）"},
      {"factor", "不给 `--order` 时程序不发 order，平台默认 desc"},
      {"strategy", "报错的 message 可能带着码本身"},
      // After an uncertain paid start nothing is sent again without the person: the
      // check only informs them, and a list that may lag is read again before
      // anything is called missing.
      {"guide", "发之前记下时间（按 +08:00，和 createdAt 比），查证要用"},
      {"guide", "结果不确定时（下面的 exit 7、exit 6、exit 5）查证只是给人的依据，再发一律要人同意"},
      {"guide", "条目没有 problemCode，探索的逐个 `brx explore get <fcRunId>` 核对"},
      {"guide", "几条都合就告诉人"},
      {"guide", "两处都没有，隔半分钟照样再查一遍"},
      // A 429 tells to wait, not that a paid start was not taken.
      {"guide", "exit 5 retry_later（429 限流、平台 5xx）：retryable 为 false、带 verifyWith，结果未知：照上面 exit 7 的办法查证，再发（等满 retryAfterMs）要人同意"},
      {"portfolio", "都没有就隔半分钟再查一次，仍没有就告诉人：没查到不担保没建上"},
      // An answer that cannot be read leaves a paid start as open as a lost connection.
      {"guide", "exit 6 internal（如 \"响应 JSON 解析失败\"：回答读不懂，没拿到 fcRunId）同样结果未知，一样查证"},
      {"portfolio", "exit 7 check_existing（发出后连接断了）、exit 6 internal（回答读不懂）、exit 5 retry_later（限流、5xx，带 verifyWith）结果都未知"},
      {"strategy", "最多一次（花钱的 `promote start` 还要人同意）"},
      {"strategy", "- exit 5 retry_later（429 限流、平台 5xx；retryable 为 false、带 verifyWith）：不说明没受理，按上面 exit 7 的办法查；再发（等满 retryAfterMs）要人同意"},
      {"strategy", "新入库的可能过一阵才出现在 `strategy list` 里，入库也可能复用已有记录。隔半分钟照上一条再查一遍"},
      {"strategy", "exit 6 internal：请求可能已执行，同样按 exit 7 的办法查，再发要人同意"},
      // Runs a route deletion could not remove are removed only once they have ended.
      {"factor", "它们还在跑时马上重发什么也不多删：先 `brx mine poll <run_id>` 跟到都 done，再发同一条命令收尾"},
      // A window's drawdown is not a slice of a series measured from the all-time peak.
      {"strategy", "drawdown 是相对历史最高点的，某段时间（如一个月）的回撤别从它截：用 nav 从那段的起点算"},
      {"portfolio", "某段时间（如一个月）的回撤用 nav.nav 算，别截 nav.drawdown"},
      // The program prints definitions as JSON; register tells JSON from TOML by content.
      {"strategy", "`brx strategy definition <code>` 打印的是 JSON，register 直接收它；TOML 也收、原样上传，但 TOML 副本只能是你自己转的"},
      {"strategy", "按内容认、不看文件名"},
      // Input on Windows comes as the shell sends it; each book points to the recipes.
      {"guide", "也可以写进文件再 `brx route create < route.json`（Windows 照通用部分\"标准输入\"）"},
      {"portfolio", "从标准输入读一个 JSON 对象（Windows 照通用部分\"标准输入\"）"},
      {"strategy", "Windows 照通用部分\"标准输入\""},
      // Promoting is paid and is the person's call; the code a promotion or a claim
      // answers with may be a strategy that was there before.
      {"strategy", "没删的照旧是候选，不会因此入库；入库只在人要求时做（人要了，就在删别的之前入库并确认完成）"},
      {"strategy", "人有没有要入库的（入库只在人要求时做，要了就在真删之前入库并确认完成）"},
      {"strategy", "它也可能是平台复用的已有记录，实盘的也算：写 memo、打标签、切状态之前先和基线比，基线里已有它就告诉人，"
                   "别往它上写"},
      {"strategy", "strategy_code 不在基线里才照做，在就只告诉人"},
      {"strategy", "那条是你原有的，告诉人，别当新副本写 memo"},
      // Only some lists are the whole set.
      {"factor", "**`mining runs`** 不分页，total 和条数不同就告诉人"},
  };
  for (const auto& a : anchors) {
    const auto* b = find_skill_book(a[0]);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->text.find(a[1]), std::string_view::npos) << a[1];
  }
  for (const char* h : {"\n## 前置：确认默认身份\n", "\n## 该不该问人（HITL 底表，四册统一）\n",
                        "\n## 跟人说话：字段名不出口（四册统一）\n", "\n## I/O 契约（照 action 分支，别解析 message）\n",
                        "`brx explore runs --status active`；没有还要查已结束的（guide 册\"通用规矩\"）",
                        "retryAfterMs 超过 30 秒就不等，当场报错", "记下过 promotion_id 才能 `brx promote get <promotion_id>`",
                        "`brx experiment strategies <id>`（`<id>` 即 experiment_id）", "可以转述（带赠予码的先去掉码）",
                        "再 `brx skills status --target all` 确认（没有 harness 时它和 install 一样 exit 2）",
                        "stale 为空也可能是一册都没装：说技能已是最新前，先用这条 status 看 needs_install 为 false",
                        "stale 是标记的版本和当前程序不同，新旧都算",
                        // install rewrites all four books of a target, so a newer one keeps the target as it is.
                        "`skills install` 总是重写 target 的四册",
                        "但哪册的 installed_cli 比 cli 新（更新的 brx 装的），那个 target 整个别装，告诉人",
                        "平台命令和 `auth status` 都以 exit 2 fix_params 结束，`skills`、`update`、别的 `auth` 子命令不读它",
                        "key 由人自己去平台生成、自己跑 `brx auth add <name>` 存进去（key 从标准输入读，别让人发给你），"
                        "你再 `brx auth use <name>`、`brx auth status`",
                        "写：429、5xx 带 verifyWith，不说明没受理，照 exit 7 查证，花钱的再发一律要人同意",
                        "最多一次，花钱的还要人同意（查证只是给人的依据）；列表可能晚一阵才跟上，没找到先隔一会儿再查一次",
                        "带它的 HTTP 402 也是，仍带充值的 remediation）",
                        "INSUFFICIENT_SCOPE、INVALID_API_KEY、MISSING_API_KEY、IP_NOT_ALLOWED 是 fix_auth；HTTP 402 也一样："
                        "带研究侧业务码的按业务码算，没带码或码不在这里的才是 give_up",
                        // The key is pasted only while the command waits for it, never after its refusal.
                        "人在终端上单独跑 `brx auth add <name> --allow-write`，等它停住（没回到提示符）再粘贴 key",
                        // The same books ship with the Windows program, whose console ends input otherwise.
                        "按 Ctrl-D（Windows 控制台上 Ctrl-Z 再回车）",
                        "它先回了错误行（名字被占、不合规则、credentials 读不了）就别粘贴，否则 key 落进 shell 历史",
                        "人已在对话里给了 key：只经标准输入交给 `brx auth add <name>`（heredoc，Windows 见\"标准输入\"；"
                        "不作参数、不写文件），并告诉人 key 进过对话，该在平台上换掉",
                        // --replace drops the stored key without a word: the person's call.
                        "**别自己加 `--replace`**，它会悄悄换掉那名字下的 key。",
                        "Windows 是 `%LOCALAPPDATA%\\brx\\credentials`，Linux 是 `$XDG_DATA_HOME/brx/credentials`",
                        // Removal takes the whole marked folder.
                        "只删带标记的目录，连同里面的一切（人自己放的文件也删）",
                        "里面有 SKILL.md、.brx-install.json 以外的，先告诉人",
                        // Standard input on Windows: one recipe a shell, and what each failure means.
                        "Windows 的 cmd：请求体存成 UTF-8 文件再 `brx route create < route.json`，key 用 `echo ",
                        "PowerShell：先 `$OutputEncoding = [System.Text.UTF8Encoding]::new($false)`",
                        "再 `Get-Content -Raw -Encoding UTF8 route.json | brx route create`，"
                        "key 用 `'<key>' | brx auth add <name> --allow-write`",
                        "：送来的不是 UTF-8（多是 GBK）",
                        "没报错，回答里中文成了 \"?\"：PowerShell 5.1 没设 $OutputEncoding，平台收到的就是问号",
                        "缺 key 的 howTo 照上节办：key 由人自己加，别向人要",
                        // The refresh question counts newer books as behind, and a harness may run
                        // commands at a pseudo-terminal, where it waits.
                        "你来跑就让标准输入来自空设备（`brx update < /dev/null`；cmd 是 `< NUL`，PowerShell 是 "
                        "`'' | brx update`），它只报告",
                        "有一册的 installed_cli 比它新（按点分的数逐段比）"
                        "的 target 整个不装（`--target all` 也不行），告诉人；其余点到的各跑 `brx skills install --target <target>`",
                        "提问只报个数，比程序新的也算\"落后\"，答 y 就用旧书盖掉：人在终端上跑 `brx update` 时答 N",
                        // The whole set, yet one made moments ago may be listed late.
                        "`factor-routes list`、`portfolio list` 是平台承诺的全部，只是刚建的可能晚一阵才列出；`mining runs`、"
                        "`experiment list`、`problem list` 没这个承诺：total 和 items 条数不同就告诉人；`gift list` 只列没过期的码"}) {
    EXPECT_NE(common_section().find(h), std::string_view::npos) << h;
  }
  // Statements that once let an agent act alone where the person decides, or trust
  // a list or a marker too far; none may come back in any text.
  const std::string_view gone[][2] = {
      // Read-only mode is the person's gate; no text may point at a value that opens it.
      {"common", "设成空也是关"},
      {"common", "没有就向人要"},
      {"common", "stale 是旧版本装的"},
      {"common", "时命令都以 exit 2 fix_params 结束"},
      {"common", "；HTTP 402 是 give_up"},
      {"common", "不带这些码的 HTTP 402 是 give_up"},
      {"common", "skills.stale 非空就跑 `brx skills install --target all`"},
      {"common", "一次全量"},
      {"factor", "一次全量"},
      {"guide", "照上面查证确认没开跑，再发"},
      // A 429 was once read as "not taken", and a newer program's books as ones to refresh.
      {"common", "status 429 是没被受理"},
      {"guide", "没被受理，等满"},
      {"common", "跑 `brx update` 或告诉人"},
      {"common", "`brx auth add <name> --allow-write`，粘贴 key"},
      {"strategy", "要留的先入库并确认完成"},
      {"strategy", "有没有要入库的（先入库并确认完成）"},
      // A run noted "later" than the time missed the one in the same second, and a
      // clean check once sent a paid start again without the person.
      {"guide", "createdAt 晚于记下的时间的才是这次的"},
      {"guide", "查得明摆着没开跑才可等满"},
      {"common", "花钱的明摆着没受理才等满再发"},
      // Answers the program gives no ground for: keeping one book of a target, a
      // refresh prompt that tells newer from older, a --replace added on a refusal.
      {"common", "别用旧程序重装盖掉"},
      // What becomes of a key's leading byte-order mark is the key reader's to say, not the book's.
      {"common", "key 前的 BOM"},
      {"common", "除非升到了那个版本"},
      {"common", "同名要 `--replace`"},
      {"factor", "把同一条命令再发一次收尾"},
      {"strategy", "JSON 就是 `brx strategy definition <code>` 打印的对象；TOML 也行"},
  };
  for (const auto& g : gone) {
    const std::string_view text = g[0] == "common" ? common_section() : find_skill_book(g[0])->text;
    EXPECT_EQ(text.find(g[1]), std::string_view::npos) << g[0] << ": " << g[1];
  }
}

// `factor get` prints its tags as records, not as the texts `factor list` prints; the
// book names them by the members the record prints.
TEST(SkillBooks, FactorDetailTagsAreSaidAsPrinted) {
  using brx::skills::book_check::Shape;
  const auto printed = brx::skills::book_check::printed_by("factor get");
  ASSERT_TRUE(printed && printed->shape);
  const Shape* tags = nullptr;
  for (const auto& m : printed->shape->members) {
    if (m.key == "tags") tags = m.shape;
  }
  ASSERT_NE(tags, nullptr);
  ASSERT_EQ(tags->kind, Shape::Kind::List);
  ASSERT_EQ(tags->element->kind, Shape::Kind::Record);
  std::string keys;
  for (const auto& m : tags->element->members) keys += (keys.empty() ? "" : "、") + std::string(m.key);
  const std::string_view book = find_skill_book("factor")->text;
  const std::string said = "tags 是 " + keys + " 对象的数组";
  EXPECT_NE(book.find(said), std::string_view::npos) << said;
  EXPECT_EQ(book.find("tags 在这里是对象；"), std::string_view::npos);
}

// What the program itself says where the common section quotes it, so that an agent
// who meets the message or the question finds the same words in the book.
std::string stdin_body_message(std::string_view body) {
  const brx::test::ScratchFile f(body);
  if (f.get() == nullptr) return "no scratch file";
  auto read = brx::cli::read_stdin_json_object(f.get());
  return read ? "" : brx::error_report(read.error()).message;
}

std::string refresh_question() {
  brx::update::UpdateDeps deps;
  deps.executable_path = []() -> std::expected<std::string, std::string> { return "/home/me/bin/brx"; };
  deps.skills.detect_harnesses = [] { return std::vector<std::string>{"claude"}; };
  deps.skills.status = [](const std::string& target) -> brx::Result<InstallStatusReport> {
    InstallStatusReport r;
    r.target = target;
    r.books.push_back({.name = "guide", .path = "/h/guide", .installed_cli = "0.1.99", .installed_contract = "2.15"});
    return r;
  };
  deps.interactive = [] { return true; };
  std::string asked;
  deps.ask = [&asked](const std::string& q) -> std::optional<std::string> {
    asked = q;
    return "n";
  };
  EXPECT_TRUE(brx::update::run_update(deps));
  return asked;
}

TEST(SkillBooks, QuotedProgramTextsAreTheProgramsOwn) {
  const std::string_view common = common_section();
  // A body in the ANSI code page.
  for (const std::string_view body : {std::string_view("{\"name\":\"\xc6\xda\xcf\xde\"}")}) {
    const std::string message = stdin_body_message(body);
    ASSERT_FALSE(message.empty());
    EXPECT_NE(common.find("\"" + message + "\""), std::string_view::npos) << message;
  }
  // The question names its count, which the book writes as N; a newer book counts too.
  std::string question = refresh_question();
  ASSERT_TRUE(question.starts_with("1 ")) << question;
  question = "N" + question.substr(1);
  while (question.ends_with(" ")) question.pop_back();
  EXPECT_NE(common.find("\"" + question + "\""), std::string_view::npos) << question;
}

TEST(SkillBooks, RenderInsertsTheTrimmedCommonSection) {
  const std::string_view common = common_section();
  std::string trimmed(common);
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  EXPECT_EQ(render_skill_book("a\n<!-- COMMON -->\nb\n"), "a\n" + trimmed + "\nb\n");
  EXPECT_EQ(render_skill_book("<!-- COMMON --><!-- COMMON -->"), trimmed + trimmed);
  EXPECT_EQ(render_skill_book("no placeholder\n"), "no placeholder\n");
  for (const auto& b : skill_books()) {
    const std::string r = render_skill_book(b.text);
    EXPECT_TRUE(r.starts_with("---\n")) << b.key;
    EXPECT_EQ(r.find("<!-- COMMON -->"), std::string::npos) << b.key;
    EXPECT_NE(r.find(trimmed + "\n\n## "), std::string::npos) << b.key;
  }
}

}  // namespace
