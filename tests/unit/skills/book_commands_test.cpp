// The five texts the program carries, proven against the program itself: each
// command they teach parses through the real command tree, each option they name
// exists on its command, each exit code and action is the program's, and their
// headings are the outlined ones, each JSON example shows only members the record
// of its command prints, and each text stays within its outlined size. A finding
// names the Markdown file and line.
#include "unit/skills/book_check.hpp"
#include "skills/books.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace brx::skills;
using book_check::Finding;
using book_check::Outline;

struct Text {
  std::string_view key;
  std::size_t kilobytes;  // the outlined size: at most this many thousand bytes of UTF-8
  std::vector<std::string> front_matter;
  std::vector<book_check::Heading> headings;
};

// The front matter and the headings of levels 1 to 3 each text must have, in order.
const std::vector<Text>& outlines() {
  static const std::vector<Text> texts = {
    {"common",
     19,
     {},
     {
         {2, "技能四册（装不了本套件的 harness：直读正文照做）"},
         {2, "前置：确认默认身份"},
         {2, "该不该问人（HITL 底表，四册统一）"},
         {2, "跟人说话：字段名不出口（四册统一）"},
         {2, "I/O 契约（照 action 分支，别解析 message）"},
     }},
    {"factor",
     15,
     {"---", "name: brx-factor",
      "description: 用 brx CLI 管理Borealix（Borealix）量化平台上的因子资产——浏览/筛选/排序因子库、看某次挖掘 run 挖出了什么、查单因子多问题评估、软删不成立的因子。当用户提到「我的因子库」「挖出来的因子」「因子表现/夏普」「这次挖矿结果」「清理/删因子」，或要在挖矿跑完后查看成果时使用。不负责触发挖矿本身（那是 brx-guide）。",
      "---"},
     {
         {1, "brx 技能 · factor（因子管理）"},
         {2, "因子库：跨 run 的因子资产"},
         {2, "成果柜：某次挖掘挖出了什么"},
         {2, "软删（写 · 必须先问人）"},
         {2, "删研究路线（写 · 物理删 · 必须先问人）"},
         {2, "一个典型任务（照着改）"},
         {2, "常见状态"},
     }},
    {"strategy",
     39,
     {"---", "name: brx-strategy",
      "description: 用 brx CLI 管理Borealix（Borealix）量化平台上的策略资产——评审或删除探索候选、把选中的候选保存入库（promote）、直接登记已验证的策略、查实盘策略的净值/持仓/回撤/交易明细、切换实盘·暂停·废弃状态、给策略写笔记备注。当用户提到「我的策略」「实盘表现/净值/回撤/持仓」「候选策略/实验结果」「删除候选」「保存入库/上线/暂停/废弃某策略」「给策略记一笔/写备注/看当初为什么停」「登记或克隆一条现成策略」，或要在策略探索跑完后评审成果时使用。不负责触发探索本身（那是 brx-guide）。",
      "---"},
     {
         {1, "brx 技能 · strategy（策略管理）"},
         {2, "1) 评审与处置候选"},
         {3, "删除不再保留的候选（写 · 必须先问人）"},
         {3, "删掉整次探索（写 · 必须先问人）"},
         {2, "2) 保存入库（写 · 花钱 · 必须先问人）"},
         {2, "3) 实盘富读（读 · 可自主）"},
         {2, "4) 状态运营（写 · 不重试）"},
         {3, "直接登记 `register`（写 · 必须先问人）"},
         {2, "5) 做笔记（`memo`）—— 默认动作，不是可选项"},
         {3, "该写什么：判据只有一条——这条信息以后还查不查得回来"},
         {3, "什么时候写（这几处是默认动作，不用问人）"},
         {3, "格式：一行一条、日期开头、新的追加在最后"},
         {3, "追加要先读回来（它是覆盖写）"},
         {3, "巡检第一眼读 memo，不是读指标"},
         {2, "6) 策略赠予（`gift`）—— 把实盘策略复制给别人 / 从别人那里领"},
         {2, "一个典型任务（照着改）"},
     }},
    {"guide",
     23,
     {"---", "name: brx-guide",
      "description: Borealix（Borealix）量化平台的投研路线规划师——带用户把一句模糊的想法，一步步走成可落地的量化研究：聊清想法 → 定研究方向(route) → 挖因子(mine) → 定研究问题(problem) → 策略探索(explore)。当用户说「帮我研究一个想法」「我想做个策略/因子」「带我走一遍 brx 研究流程」，或显式召唤本技能时使用。只看已有资产用 brx-factor / brx-strategy。",
      "---"},
     {
         {1, "brx 技能 · guide（强引导：从想法到因子/策略）"},
         {2, "开场：先重建位置，别从零问起"},
         {2, "五步：从想法到策略"},
         {3, "① 聊清想法（纯对话 · 不碰 CLI）"},
         {3, "② 建研究方向（写 · 不花钱 · 可自主）"},
         {3, "③ 触发挖因子（写 · 花钱 · ⚠️ 必须先问人）"},
         {3, "④ 建研究问题（写 · 不花钱 · 可自主）"},
         {3, "⑤ 触发策略探索（写 · 花钱 · ⚠️ 必须先问人）"},
         {2, "触发这两步的通用规矩（挖矿 / 探索同一套）"},
         {2, "反复挖、反复探是正常的"},
         {2, "呈现指引（你 ↔ 人）"},
     }},
    {"portfolio",
     9,
     {"---", "name: brx-portfolio",
      "description: 用 brx CLI 管理Borealix（Borealix）量化平台上的组合（portfolio）资产——把多个实盘策略按权重打包成一个组合、查组合净值/回撤/持仓/再平衡权重。当用户提到「我的组合」「策略组合」「多策略打包/配置权重」「组合净值/回撤」「再平衡」，或要把几个实盘策略组合到一起时使用。不负责单个策略的实盘运营（那是 brx-strategy）。",
      "---"},
     {
         {1, "brx 技能 · portfolio（组合管理）"},
         {2, "1) 建组合（写 · 花钱 · 必须先问人）"},
         {2, "2) 生成中怎么知道好了没"},
         {2, "3) 组合库与详情（读 · 可自主）"},
         {2, "一个典型任务（照着改）"},
     }},
  };
  return texts;
}

std::string_view text_of(std::string_view key) {
  if (key == "common") return common_section();
  const SkillBook* b = find_skill_book(key);
  return b == nullptr ? std::string_view{} : b->text;
}

std::string file_of(std::string_view key) { return "src/skills/books/" + std::string(key) + ".md"; }

std::string report(std::string_view key, const std::vector<Finding>& findings) {
  std::string out;
  for (const auto& f : findings) out += file_of(key) + ":" + std::to_string(f.line) + ": " + f.message + "\n";
  return out;
}

TEST(BookProof, EveryTextIsChecked) {
  ASSERT_EQ(outlines().size(), skill_books().size() + 1);
  for (const auto& b : skill_books()) {
    EXPECT_FALSE(text_of(b.key).empty()) << b.key;
  }
}

TEST(BookProof, CommandsParseAndNamedOptionsExist) {
  for (const auto& t : outlines()) {
    const auto findings = book_check::check_commands(text_of(t.key));
    EXPECT_TRUE(findings.empty()) << report(t.key, findings);
  }
}

TEST(BookProof, ExitCodesAndActionsAreTheProgramsOwn) {
  for (const auto& t : outlines()) {
    const auto findings = book_check::check_exit_codes(text_of(t.key));
    EXPECT_TRUE(findings.empty()) << report(t.key, findings);
  }
}

TEST(BookProof, FormFollowsTheOutline) {
  for (const auto& t : outlines()) {
    const auto findings = book_check::check_outline(text_of(t.key), Outline{t.front_matter, t.headings});
    EXPECT_TRUE(findings.empty()) << report(t.key, findings);
  }
}

TEST(BookProof, JsonExamplesShowOnlyWhatTheRecordsPrint) {
  for (const auto& t : outlines()) {
    const auto findings = book_check::check_examples(text_of(t.key));
    EXPECT_TRUE(findings.empty()) << report(t.key, findings);
  }
}

// Sizes as written in the Markdown files: bytes of UTF-8, with the web address the
// build writes in counted as its token, so that the configured address does not
// change the measure.
std::size_t written_size(std::string_view text) {
  const std::string_view url = BRX_WEB_APP_URL;
  const std::string_view token = "@BRX_WEB_APP_URL@";
  std::size_t size = text.size();
  for (auto at = text.find(url); at != std::string_view::npos; at = text.find(url, at + url.size())) {
    size = size - url.size() + token.size();
  }
  return size;
}

TEST(BookProof, EveryTextWithinItsOutlinedSize) {
  for (const auto& t : outlines()) {
    EXPECT_LE(written_size(text_of(t.key)), t.kilobytes * 1000)
        << file_of(t.key) << " is over its outlined " << t.kilobytes << " KB";
  }
}

TEST(BookProof, RenderedBooksCarryTheConfiguredWebAddress) {
  const std::string url = BRX_WEB_APP_URL;
  ASSERT_FALSE(url.ends_with("/"));
  EXPECT_EQ(common_section().find("@BRX_"), std::string_view::npos);
  for (const auto& b : skill_books()) {
    const std::string rendered = render_skill_book(b.text);
    EXPECT_EQ(rendered.find("@BRX_"), std::string::npos) << b.key << ": a build token is left in the text";
    EXPECT_EQ(rendered.find(kCommonPlaceholder), std::string::npos) << b.key;
  }
  const std::string strategy = render_skill_book(find_skill_book("strategy")->text);
  EXPECT_NE(strategy.find(url + "/app/strategy/"), std::string::npos) << "the strategy book links to its pages";
}

}  // namespace
