// The carried books: their form, the rendering of the common section into them,
// and fixed anchors of the texts.
#include "skills/books.hpp"

#include <gtest/gtest.h>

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
      {"guide", "两处都没有，才把查证结果告诉人，他同意了再发一次"},
      {"guide", "拉长间隔后仍很久不动就停下"},
      {"portfolio", "很久仍是 \"pending\" 就停下告诉人"},
      {"guide", "（errorCode、errorMessage、resultPath、finishedAt 缺时 null，createdAt 总有）"},
      {"strategy", "也可能带别的 status：只认 action 和 code，别看 status"},
      {"strategy", "超过 4 MiB 是 exit 2 fix_params（\"读取 stdin 失败: 内容超过 4 MiB 上限\"）"},
      {"strategy", "超过 64 KiB 是 exit 2 fix_params（\"读取 stdin 失败: 内容超过 64 KiB 上限\"）"},
      {"factor", "不给 `--order` 时程序不发 order，平台默认 desc"},
      {"strategy", "报错的 message 可能带着码本身"},
      // A paid start is sent again only when it cannot have run, and a run is this
      // attempt's only when nothing else could be it.
      {"guide", "发之前记下时间，查证要用"},
      {"guide", "routeCode 相同、createdAt 晚于记下的时间的才是这次的"},
      {"guide", "条目没有 problemCode，探索的逐个 `brx explore get <fcRunId>` 核对"},
      {"guide", "几条都合就告诉人"},
      // A 429 tells to wait, not that a paid start was not taken.
      {"guide", "429 限流也不说明没被受理，和平台 5xx 一样结果未知：照上面 exit 7 的办法查证，再发要人同意；"
                "查得明摆着没开跑才可等满 retryAfterMs 自己再发"},
      {"portfolio", "不在就告诉人，他同意才再发一次"},
      // An answer that cannot be read leaves a paid start as open as a lost connection.
      {"guide", "exit 6 internal（如 \"响应 JSON 解析失败\"：回答读不懂，没拿到 fcRunId）同样结果未知，一样查证"},
      {"portfolio", "exit 7 check_existing（发出后连接断了）、exit 6 internal（回答读不懂）结果都未知"},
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
                        "installed_cli 比 cli 新时是更新的 brx 装的，别用旧程序重装盖掉，告诉人",
                        "平台命令和 `auth status` 都以 exit 2 fix_params 结束，`skills`、`update`、别的 `auth` 子命令不读它",
                        "key 由人自己去平台生成、自己跑 `brx auth add <name>` 存进去（key 从标准输入读，别让人发给你），"
                        "你再 `brx auth use <name>`、`brx auth status`",
                        "写：429 也不说明没受理，照 exit 7 查证；花钱的明摆着没受理才等满再发，否则要人同意",
                        "最多一次，花钱的还要人同意",
                        "RATE_LIMITED 是 retry_later（可重试；带它的 HTTP 402 也是，仍带充值的 remediation）",
                        "INSUFFICIENT_SCOPE、INVALID_API_KEY、MISSING_API_KEY、IP_NOT_ALLOWED 是 fix_auth；HTTP 402 也一样："
                        "带研究侧业务码的按业务码算，没带码或码不在这里的才是 give_up",
                        // The key is pasted only while the command waits for it, never after its refusal.
                        "人在终端上单独跑 `brx auth add <name> --allow-write`，等它停住（没回到提示符）再粘贴 key",
                        // The same books ship with the Windows program, whose console ends input otherwise.
                        "按 Ctrl-D（Windows 控制台上 Ctrl-Z 再回车）",
                        "它先回了错误行（名字被占、不合规则、credentials 读不了）就别粘贴，否则 key 落进 shell 历史",
                        "人已在对话里给了 key：只经标准输入交给 `brx auth add <name>`（heredoc，不作参数、不写文件），"
                        "并告诉人 key 进过对话，该在平台上换掉",
                        "缺 key 的 howTo 照上节办：key 由人自己加，别向人要",
                        "skills.stale 非空就对它点到的 target 跑 `brx skills install --target <target>`（全点到即 "
                        "`--target all`），但 installed_cli 比 cli_after（没有就 cli）新的那册别重装，告诉人，人在终端上跑 "
                        "`brx update` 问刷新时答 N，除非升到了那个版本",
                        "`factor-routes list`、`portfolio list` 是平台承诺的全部；`mining runs`、`experiment list`、"
                        "`problem list` 没这个承诺：total 和 items 条数不同就告诉人；`gift list` 只列没过期的码"}) {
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
  };
  for (const auto& g : gone) {
    const std::string_view text = g[0] == "common" ? common_section() : find_skill_book(g[0])->text;
    EXPECT_EQ(text.find(g[1]), std::string_view::npos) << g[0] << ": " << g[1];
  }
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
