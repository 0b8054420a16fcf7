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
                        "再 `brx skills status --target all` 确认（没有 harness 时它和 install 一样 exit 2）"}) {
    EXPECT_NE(common_section().find(h), std::string_view::npos) << h;
  }
  // Read-only mode is the person's gate; no text may point at a value that opens it.
  EXPECT_EQ(common_section().find("设成空也是关"), std::string_view::npos);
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
