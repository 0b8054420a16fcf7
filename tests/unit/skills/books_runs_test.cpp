// What the books tell an agent after a paid start whose answer was lost or unreadable,
// and where a reading of a strategy's or a portfolio's record turns into an action:
// a window's drawdown and the patrol's memo line. Each statement is held by the
// paragraph it belongs to, so that a fact moved to where it does not apply is caught.
#include "skills/books.hpp"

#include "error/error_report.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace brx::skills;

std::string_view text_of(std::string_view key) {
  if (key == "common") return common_section();
  const SkillBook* b = find_skill_book(key);
  return b == nullptr ? std::string_view{} : b->text;
}

// The one line (a paragraph or a list item of the Markdown) that holds the needle;
// empty when none or more than one does, so that an anchor names one place.
std::string_view line_with(std::string_view text, std::string_view needle) {
  std::string_view found;
  int hits = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (line.find(needle) != std::string_view::npos) {
      found = line;
      ++hits;
    }
    start = end + 1;
  }
  return hits == 1 ? found : std::string_view{};
}

// A paragraph of a book, picked by one phrase of it, and what it must and must not say.
struct Paragraph {
  std::string_view book;
  std::string_view anchor;
  std::vector<std::string_view> says;
  std::vector<std::string_view> never;
};

void expect_paragraphs(const std::vector<Paragraph>& paragraphs) {
  for (const auto& p : paragraphs) {
    const std::string_view line = line_with(text_of(p.book), p.anchor);
    if (line.empty()) {
      ADD_FAILURE() << p.book << ": no single paragraph holds " << p.anchor;
      continue;
    }
    for (const auto s : p.says) EXPECT_NE(line.find(s), std::string_view::npos) << p.book << ": " << s << "\n  in: " << line;
    for (const auto n : p.never) EXPECT_EQ(line.find(n), std::string_view::npos) << p.book << ": " << n << "\n  in: " << line;
  }
}

// A run of the same route that was there before (a fast build_failed, say) falls in
// any window around the noted time; what tells this attempt's run is that it was not
// among those noted before sending. The platform's times keep their fractions.
TEST(SkillBooksRuns, AnUnknownStartCountsWhatWasNotThereBeforeSending) {
  expect_paragraphs({
      {"guide",
       "**先问人，一次同意发一次。**",
       {"`brx mine runs --size 200`", "`brx explore runs --size 200`", "`--status active`", "按 total 翻完",
        "记下这条路线的 fcRunId"},
       {}},
      {"guide",
       "连接断了，可能已开跑",
       {"按 total 翻完", "fcRunId 不在记下的那些里的才算这次的", "createdAt 在记下的时间前后两分钟内只是旁证",
        "单凭它不算"},
       {"的都算", "只到整秒"}},
      {"strategy",
       "可能已受理，你却没有 promotion_id",
       {"按 total 翻完", "基线里没有、problem_code 等于实验的 problem_code"},
       {"最可能是它"}},
      {"portfolio", "结果都未知", {"发前 code 不在列表里"}, {}},
  });
  for (const std::string_view key : {"common", "factor", "strategy", "guide", "portfolio"}) {
    EXPECT_EQ(text_of(key).find("整秒"), std::string_view::npos) << key;
  }
}

// Where the agent holds the code it sent, a read of that code finds what a lagging
// list does not show yet; only a found record proves anything.
TEST(SkillBooksRuns, TheReadsThatNeedNoListAreUsedAndOnlyAFoundRecordCounts) {
  expect_paragraphs({
      {"portfolio",
       "`brx portfolio get <portfolio_code>` 回详情，或",
       {"就是建上了", "get 的 404（生成中、失败或没有）单凭它证明不了什么"},
       {}},
      {"portfolio", "生成中和生成失败后，`brx portfolio get <portfolio_code>` 回 404", {"回了详情就是建好了"}, {"进度只看"}},
      {"strategy",
       "可能已受理，你却没有 promotion_id",
       {"`brx strategy get <strategy_code>`（填候选代码", "基线里没有，就是入库了", "说没有（exit 2）什么也证明不了"},
       {}},
  });
}

// A list showed a new run or portfolio only after the books' whole look was done, and
// the send the person then agreed to was charged a second time.
TEST(SkillBooksRuns, FindingNothingIsToldAsNoProofAndASecondSendIsThePersonsWord) {
  expect_paragraphs({
      {"guide",
       "两处都没有，隔半分钟照样再查一遍",
       {"没查到也不担保没开跑", "再发就再扣一次费", "过几分钟再查", "他明说再发才发", "别自己重发"},
       {"晚几秒"}},
      {"strategy",
       "一条新的都没有也不能断定没落库",
       {"没找到不担保没受理", "再发就要再扣一次费", "过几分钟再照样查一遍", "他明说再发才发"},
       {"过几秒"}},
      {"common", "最多一次，花钱的还要人同意（查证只是给人的依据）", {"列表可能晚一阵才跟上"}, {"晚几秒"}},
      {"portfolio",
       "都没有就隔半分钟再查一次",
       {"没查到不担保没建上", "程序发前只查 `portfolio list`，它没列出就拦不住", "过几分钟再 get、list 各查一次",
        "他明说才再发一次"},
       {}},
  });
}

// brx gives a 409 as exit 7 kind "api" with no command to verify by: the platform says
// the thing is there already, which is no sign that this send made it.
TEST(SkillBooksRuns, AConflictSayingTheThingExistsIsShownNotAdopted) {
  const brx::ErrorReport r = brx::error_report(brx::err::Api{409, "", "Conflict", std::nullopt});
  ASSERT_EQ(brx::kind_text(r.kind), "api");
  ASSERT_EQ(brx::exit_code(r), 7);
  ASSERT_FALSE(r.remediation.has_value());
  expect_paragraphs({
      {"guide",
       "连接断了，不知道建没建上。`brx factor-routes list` 按 name 找",
       {"kind \"network\"", "kind \"api\"（409）", "已存在", "这次没建", "给人看", "别当成你建的"},
       {}},
      {"strategy", "exit 7 check_existing，kind \"api\"（409 类，没有 verifyWith）", {"给人看", "别当成这次入库的"}, {}},
  });
}

// Lists lagged 45 s: a run that ended within seconds was missing from the note, and the
// check then took it for the start whose answer was lost. The note holds what the agent
// already has besides what the lists show, and reads the lists the check reads.
TEST(SkillBooksRuns, TheNoteHoldsWhatTheAgentAlreadyHas) {
  expect_paragraphs({
      {"guide",
       "**先问人，一次同意发一次。**",
       {"同查证一样按终态各查一次", "再加上这次工作里你手上已有的（发起、轮询、读到过的）", "一分钟前建的 run 可能还没进列表"},
       {}},
      {"strategy",
       "第一条是**发之前的基线**",
       {"再加上这次工作里你手上已有的策略 code", "一分钟前落库的可能还没进列表"},
       {}},
      {"portfolio",
       "code 已存在（生成中、失败的占位也算",
       {"列表晚一阵时刚建的 code 也能过这条", "拟用的 code 也别是这次工作里你手上已有的"},
       {}},
      {"portfolio", "结果都未知", {"不在你手上"}, {"第 5 条查过）"}},
  });
}

// The platform's 409 names the run that holds the route, which a lagging active list may
// not show yet; brx passes the platform's words on as the message.
TEST(SkillBooksRuns, AStartsConflictNamesItsRunInTheMessage) {
  const std::string title = "该路线已有运行中的任务: 9f1c2e7a4b6d8e0f1a2b3c4d5e6f7a8b";
  const brx::ErrorReport r = brx::error_report(brx::err::Api{409, "", title, std::nullopt});
  ASSERT_EQ(r.message, title);
  ASSERT_EQ(brx::exit_code(r), 7);
  expect_paragraphs({
      {"guide",
       "已有一次在跑，这次没开新的",
       {"kind \"api\"、status 409", "message 里有那次 run 的 id", "active 可能还没列出它", "从 message 取 id"},
       {"在 active 里找出它"}},
  });
}

// A lost send had been taken and charged while the portfolio was not yet listed; the
// same code sent again with the person's word got 40901 and no charge. Read as "not
// this one", the conflict led to a new code: a second portfolio, charged again, for
// the same request. On a resend a conflict is the first send's portfolio; on a first
// send it is somebody else's.
TEST(SkillBooksRuns, AResendAfterAnUnknownOutcomeKeepsItsCode) {
  const brx::ErrorReport r = brx::error_report(brx::err::Research{409, 40901, "组合代码已存在", false, std::nullopt});
  ASSERT_EQ(brx::kind_text(r.kind), "api");
  ASSERT_EQ(brx::exit_code(r), 7);
  ASSERT_EQ(r.code, "40901");
  ASSERT_FALSE(r.remediation.has_value());  // no verifyWith: the platform's word alone
  expect_paragraphs({
      {"portfolio",
       "再发只用原 code",
       {"换新的是为同一请求再建、再扣费",
        "同一个 code 再发，平台可能重新生成、覆盖、再扣一次费，也可能回 exit 7、kind \"api\"、code \"40901\"",
        "哪样都不是不查证、没人同意就再发的理由", "再发回 40901 或程序的 \"portfolio_code 已存在\"",
        "它叫换 code，别换", "是第一次建上了，就是人的组合", "`portfolio list` 的 job_status"},
       {}},
      {"portfolio", "新 code 头一次发就回 40901（没有 verifyWith）", {"这次什么也没建", "把已有的给人看", "别当成这次建的"}, {}},
      {"portfolio",
       "code 已存在（生成中、失败的占位也算",
       {"新建时拟用的 code 也别是", "结果未知后再发不算新建"},
       {"换新 code"}},
      {"portfolio", "就是建上了", {"是这次的，照第 2 节跟，别再发"}, {}},
  });
  // Neither answer of the platform to a repeated code stands apart as leave to resend.
  EXPECT_EQ(text_of("portfolio").find("同一个 code 再发会重新生成"), std::string_view::npos);
}

// While the strategy list lagged, the read of the candidate's code was the one that found
// the promotion (the list showed it two minutes later), so it comes first in every look,
// the later ones too.
TEST(SkillBooksRuns, ALostPromotionIsLookedUpByCodeBeforeTheList) {
  const std::string_view line = line_with(text_of("strategy"), "可能已受理，你却没有 promotion_id");
  ASSERT_FALSE(line.empty());
  const auto get = line.find("先 `brx strategy get <strategy_code>`");
  const auto list = line.find("`brx strategy list --page-size 1000`");
  ASSERT_NE(get, std::string_view::npos) << line;
  ASSERT_NE(list, std::string_view::npos) << line;
  EXPECT_LT(get, list) << line;
  expect_paragraphs({
      {"strategy",
       "可能已受理，你却没有 promotion_id",
       {"每次查都先 `brx strategy get <strategy_code>`", "列表还没跟上时，找到它的正是这条", "说没有（exit 2）什么也证明不了"},
       {"不靠列表的读也做"}},
      {"strategy",
       "一条新的都没有也不能断定没落库",
       {"隔半分钟照上一条再查一遍（先 get 候选代码，再和基线比列表）", "过几分钟再照样查一遍"},
       {"再比一次"}},
  });
}

// A paid start the platform took whose answer could not be printed: taken and charged,
// with a verify command whose lists may lag. It is looked for until found and never
// bought again, on every paid road of the books.
TEST(SkillBooksRuns, APaidStartWhoseResultWasNotPrintedIsFoundNotSentAgain) {
  for (const std::string_view verify : {"brx mine runs --status active", "brx explore runs --status active",
                                        "brx strategy list", "brx portfolio list"}) {
    const brx::ErrorReport r = brx::error_report(brx::err::OutputFailed{"No space left on device", std::string(verify)});
    ASSERT_EQ(brx::kind_text(r.kind), "internal");
    ASSERT_EQ(brx::exit_code(r), 7);
    ASSERT_TRUE(r.remediation.has_value());
    ASSERT_EQ(r.remediation->at("verifyWith").get<std::string>(), verify);
  }
  expect_paragraphs({
      {"guide",
       "exit 7 check_existing，kind \"internal\"",
       {"平台已受理、扣了费", "绝不再发", "列表可能晚一阵", "隔一阵接着找"},
       {"才再发", "同意"}},
      {"strategy",
       "exit 7 check_existing，kind \"internal\"",
       {"平台已受理、扣了费", "绝不再发", "列表可能晚一阵", "隔一阵接着找"},
       {"才再发", "同意"}},
      {"strategy", "**写只发一次**", {"kind \"internal\" 的是写已被平台接受", "按 verifyWith 找回，别再发"}, {}},
      {"portfolio", "结果都未知", {"exit 7、kind \"internal\" 是平台已受理、扣了费", "绝不再发"}, {}},
      {"portfolio", "都没有就隔半分钟再查一次", {"kind \"internal\" 的不问，接着隔一阵查"}, {}},
  });
}

// Deleting a problem left its live strategy and an experiment behind under somebody
// else's problem; retiring a strategy empties the gift codes that hold it and keeps it
// out of new portfolios. The question to the person names what goes with the write.
TEST(SkillBooksRuns, DeletesAndRetirementsSayWhatGoesWithThem) {
  const std::string_view line = line_with(text_of("guide"), "删掉不再用的问题要先问人");
  ASSERT_FALSE(line.empty());
  EXPECT_LT(line.find("problem_code 是它的实验和策略"), line.find("`brx problem delete <problemCode>`")) << line;
  expect_paragraphs({
      {"guide",
       "删掉不再用的问题要先问人",
       {"`brx experiment list`", "`brx strategy list --page-size 1000`（按 total 翻完）", "problem_code 是它的实验和策略",
        "平台没说删了问题它们会怎样"},
       {"要先问人：`brx problem delete"}},
      {"strategy",
       "切到 实盘 或 废弃 先问人",
       {"`brx gift list`", "就领不到它了", "unavailable_strategy_codes", "进不了新组合", "只收 \"实盘\" 策略"},
       {}},
  });
}

// A window's drawdown measured from its own first value misses a loss on its first day.
TEST(SkillBooksRuns, AWindowsDrawdownStartsFromTheLastValueBeforeIt) {
  expect_paragraphs({
      {"strategy",
       "某段时间（如一个月）的回撤别从它截",
       {"段前最后一个值", "段内第一天就跌也算"},
       {"每天对段内此前的最高点"}},
      {"portfolio", "某段时间（如一个月）的回撤用 nav.nav 算", {"段前最后一个值", "段内第一天就跌也算"}, {"段首算"}},
  });
}

// The patrol's memo line is written for a patrol; a question about how a strategy did
// is answered without one.
TEST(SkillBooksRuns, ThePatrolMemoIsWrittenForAPatrolNotForAQuestion) {
  expect_paragraphs({
      {"strategy", "巡检是人让你检查策略运行得好不好", {"不是巡检", "不追加巡检行", "发现异常", "判断和指示"}, {}},
      {"strategy", "巡检结束后（一切正常也记\"巡检无异常\"", {"什么算巡检见\"巡检第一眼读 memo\""}, {}},
  });
  EXPECT_EQ(text_of("strategy").find("人说\"看看我的策略\"时"), std::string_view::npos);
}

}  // namespace
