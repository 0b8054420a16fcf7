// The reading of the live strategies in process: a page is refused where the list's
// own record refuses it, though only its codes are kept, and the whole reading is
// bound in time, its waits and the page in flight included, on a clock of the test's.
#include "cli/handlers/live_codes.hpp"
#include "client/responses.hpp"
#include "models/strategies.hpp"
#include "records/read.hpp"
#include "support/fake_platform.hpp"
#include "unit/client/client_fixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace brx;
using brx::test::FakePlatform;
using brx::test::Reply;
using brx::testclient::client_for;
using std::chrono::milliseconds;

const std::string kItem = R"({"base_freq":"1d","code":"S1","description":"d","status":"实盘","weight_type":"ts"})";

std::string page_of(const std::string& items, const std::string& rest = R"("page":1,"page_size":1000,"total":9)") {
  return R"({"items":[)" + items + "]," + rest + "}";
}

// What a reading of the data gives: the codes and the total, or the failure's text.
std::string outcome(const Result<cli::LivePage>& page) {
  if (!page) return "refused: " + page.error().get<err::Internal>()->message;
  std::string out;
  for (const auto& code : page->codes) out += code + ",";
  return out + " total " + std::to_string(page->total);
}
std::string outcome(const Result<models::StrategyList>& list) {
  if (!list) return "refused: " + list.error().get<err::Internal>()->message;
  std::string out;
  for (const auto& item : list->items) out += item.code + ",";
  return out + " total " + std::to_string(list->total);
}

TEST(LivePage, RefusedWhereTheListIsAndTheSameCodesKept) {
  // One item more than the bound on the room of a list lets a list of whole items hold:
  // a reader that holds less of each item must refuse it all the same.
  std::string past_room;
  for (std::size_t i = 0; i <= 131072; ++i) {
    if (i > 0) past_room += ',';
    past_room +=
        R"({"base_freq":"","code":")" + std::to_string(i) + R"(","description":"","status":"","weight_type":""})";
  }

  const std::vector<std::string> datas = {
      page_of(kItem + "," + R"({"base_freq":"1d","code":"S2","description":"","status":"","weight_type":"cs",)"
                            R"("memo":"m","tags":["a"],"factor_count":3,"nav_preview":{"dates":["d"],"nav":[1]},)"
                            R"("metrics":{"x":[1,{}]},"unknown":[[[]]]})"),
      page_of(R"(["1d","S3","d","",null,null,null,null,null,null,null,null,null,null,"实盘",[],"ts"])"),
      R"([[],null,1,1000,{},4])",
      page_of("", R"("page":1,"page_size":1000,"total":0,"status_counts":{"实盘":1},)"
                  R"("market_distribution":[{"market":"A","实盘":1}])"),
      R"({"page":1,"page_size":1000,"total":-1})",
      // Refused: an item's member missing or of the wrong type, anywhere in the page.
      page_of(R"({"base_freq":"1d","code":"S1","status":"实盘","weight_type":"ts"})"),
      page_of(R"({"base_freq":"1d","code":7,"description":"d","status":"实盘","weight_type":"ts"})"),
      page_of(kItem + R"(,{"base_freq":"1d","code":"S2","description":"d","status":"实盘","weight_type":"ts",)"
                      R"("tags":[1]})"),
      page_of(R"(["1d","S3","d"])"),
      page_of("7"),
      R"({"items":{},"page":1,"page_size":1000,"total":9})",
      R"({"items":null,"page":1,"page_size":1000,"total":9})",
      page_of(kItem, R"("page":1,"page_size":1000,"total":1.5)"),
      page_of(kItem, R"("page":1,"total":1)"),
      page_of(kItem, R"("page":1,"page_size":1000,"total":1,"market_distribution":[{"实盘":1}])"),
      page_of(kItem, R"("page":1,"page_size":1000,"total":1,"market_distribution":{})"),
      page_of(kItem, R"("page":1,"page_size":1000,"total":1,"status_counts":[1,[{"a":null}]])"),
      R"([[],null,1,1000,{}])",
      R"([[],null,1,1000,{},4,5])",
      "null",
      R"("page")",
      page_of(past_room),
  };
  std::vector<std::string> outcomes;
  for (const auto& data : datas) {
    // The envelope's data as its reader gives it.
    const auto value = records::read_text<json::ValueText>(data);
    ASSERT_TRUE(value) << data.substr(0, 200);
    outcomes.push_back(outcome(cli::read_live_page(*value)));
    EXPECT_EQ(outcomes.back(), outcome(client::read_research_data<models::StrategyList>(*value)))
        << data.substr(0, 200);
  }
  EXPECT_EQ(outcomes[0], "S1,S2, total 9");
  EXPECT_NE(outcomes.back().find("more elements than a sequence may hold"), std::string::npos) << outcomes.back();
}

// A clock the test moves: by what the platform takes for a page, and by every wait.
struct FakeTime {
  std::atomic<std::int64_t> ms{0};
  std::vector<std::uint64_t> waits;
  cli::ReadingClock clock() {
    return {[this] { return std::chrono::steady_clock::time_point(milliseconds(ms.load())); },
            {[this](std::uint64_t wait) {
               waits.push_back(wait);
               ms += static_cast<std::int64_t>(wait);
             },
             [](std::uint64_t lo, std::uint64_t) { return lo; }}};
  }
};

std::string live_page(int page) {
  std::string items;
  for (int i = 0; i < 1000; ++i) {
    if (i > 0) items += ',';
    items += R"({"base_freq":"1d","code":"L)" + std::to_string(page * 1000 + i) +
             R"(","description":"d","status":"实盘","weight_type":"ts"})";
  }
  return R"({"code":0,"msg":"ok","data":)" + page_of(items, R"("page":1,"page_size":1000,"total":9000000)") + "}";
}

std::string without_end(const std::string& pages, const std::string& codes) {
  return "实盘策略列表读不到尽头：已读 " + pages + " 页、" + codes +
         " 个 code 仍未读完，超过 1000 页、code 占用 64 MiB 或读取 120 秒的上限；组合未创建，请求未发出";
}

std::string refusal(const Result<cli::LiveCodes>& codes) {
  if (codes) return "read " + std::to_string(codes->size()) + " codes";
  const auto* internal = codes.error().get<err::Internal>();
  return internal ? internal->message : "another error";
}

// Pages that each take 50 s: the third ends past the two minutes, and no fourth is asked for.
TEST(LiveCodes, TheReadingEndsPastItsTime) {
  FakePlatform platform;
  FakeTime time;
  int asked = 0;
  platform.set_handler([&](const test::RecordedRequest&) -> std::optional<Reply> {
    time.ms += 50000;
    return Reply::json(200, live_page(asked++));
  });
  const auto client = client_for(platform);
  EXPECT_EQ(refusal(cli::read_live_codes(client, time.clock())), without_end("3", "3000"));
  EXPECT_EQ(platform.request_count(), 3u);
  EXPECT_TRUE(time.waits.empty());
}

// A wait the platform asks for ends with the time of the reading, and the page is not asked again.
TEST(LiveCodes, AWaitEndsWithTheTime) {
  FakePlatform platform;
  FakeTime time;
  platform.set_handler([&](const test::RecordedRequest&) -> std::optional<Reply> {
    time.ms += 100000;
    return Reply::json(503, "").with_header("Retry-After", "30");
  });
  const auto client = client_for(platform);
  EXPECT_EQ(refusal(cli::read_live_codes(client, time.clock())), without_end("0", "0"));
  EXPECT_EQ(platform.request_count(), 1u);
  EXPECT_EQ(time.waits, std::vector<std::uint64_t>{20000});
}

// The page in flight when the time runs out is cut off then, and that is the reading's
// refusal, not a platform out of reach. The reading starts, on this clock, a moment before
// its end; the platform never answers.
TEST(LiveCodes, ThePageInFlightEndsWithTheTime) {
  FakePlatform platform;
  platform.set_default(Reply::silent());
  bool started = false;
  const cli::ReadingClock clock{[&] {
                                  const auto now = std::chrono::steady_clock::now();
                                  if (!started) {
                                    started = true;
                                    return now;
                                  }
                                  return now + std::chrono::seconds(120) - milliseconds(300);
                                },
                                client::system_retry_clock()};
  const auto client = client_for(platform);
  EXPECT_EQ(refusal(cli::read_live_codes(client, clock)), without_end("0", "0"));
  EXPECT_EQ(platform.request_count(), 1u);
}

}  // namespace
