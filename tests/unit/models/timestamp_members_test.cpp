// Which members of the printed records are event times, printed in UTC+8, and which
// are plain dates, printed as received. A member declared with the other kind prints
// a plausible text either way, so nothing else notices: an event time left as text
// shows UTC to the agent, a trading date read as a timestamp moves to the next day.
#include "models/experiments.hpp"
#include "models/factors.hpp"
#include "models/gifts.hpp"
#include "models/market_runs.hpp"
#include "models/mining.hpp"
#include "models/portfolios.hpp"
#include "models/problems.hpp"
#include "models/strategies.hpp"
#include "models/strategy_series.hpp"
#include "records/read.hpp"
#include "records/write.hpp"
#include "unit/models/fill.hpp"
#include "unit/skills/book_check.hpp"
#include "unit/skills/record_shape.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace brx::models;
namespace records = brx::records;
using brx::skills::book_check::Shape;
using brx::skills::book_check::shape_of;

// Late enough in the UTC day that UTC+8 is the next day, so a shifted date shows.
constexpr std::string_view kSent = "2024-04-30T20:00:00Z";
constexpr std::string_view kEventPrinted = "2024-05-01T04:00:00+08:00";

enum class Kind { event, date };

// The record filled in full, the member's value replaced by `sent` (a list member
// by a list of it), read back by the record's reader and printed: the text the
// member prints, the one element of a list member.
template <class T>
std::string printed(std::string_view key, std::string_view sent) {
  using Json = nlohmann::ordered_json;
  const std::string name(key);
  T full{};
  brx::testfill::fill(full);
  Json doc = Json::parse(records::to_json_text(full));
  if (!doc.contains(name)) return "no member `" + name + "`";
  Json& slot = doc[name];
  slot = slot.is_array() ? Json::array({std::string(sent)}) : Json(std::string(sent));
  const auto back = records::read_text<T>(doc.dump());
  if (!back) return "error: " + back.error();
  const Json out = Json::parse(records::to_json_text(*back)).at(name);
  const Json& one = out.is_array() && !out.empty() ? out.front() : out;
  return one.is_string() ? one.get<std::string>() : one.dump();
}

struct Member {
  std::string_view record;
  std::string_view key;
  Kind kind;
  std::string (*print)(std::string_view key, std::string_view sent);
};

template <class T>
Member event(std::string_view key) {
  return {records::desc_of<T>.name, key, Kind::event, printed<T>};
}
template <class T>
Member date(std::string_view key) {
  return {records::desc_of<T>.name, key, Kind::date, printed<T>};
}

const std::vector<Member>& members() {
  static const std::vector<Member> table = {
      // Market data and runs.
      event<Symbol>("updateAt"),
      date<CalendarDay>("calDate"),
      date<CalendarDay>("pretradeDate"),
      event<RunProgress>("createdAt"),
      event<RunProgress>("finishedAt"),
      event<RunSummary>("createdAt"),
      event<RunSummary>("finishedAt"),
      // Experiments and promotions.
      event<ExperimentListItem>("run_at"),
      event<ExperimentOverview>("run_at"),
      date<ExperimentTimeSegment>("sdt"),
      date<ExperimentTimeSegment>("edt"),
      date<ExperimentStrategyItem>("start_date"),
      date<ExperimentStrategyItem>("end_date"),
      date<ReviewMatrixItem>("sdt"),
      date<ReviewMatrixItem>("edt"),
      event<Promotion>("created_at"),
      event<Promotion>("updated_at"),
      // Gifts.
      event<GiftView>("created_at"),
      event<GiftView>("expires_at"),
      event<GiftPreview>("expires_at"),
      // Strategies.
      event<StrategyListItem>("last_heartbeat"),
      date<StrategyListItem>("latest_weight_date"),
      date<StrategyListItem>("outsample_sdt"),
      date<StrategyNav>("dates"),
      date<StrategyNav>("oos_start"),
      event<StrategyDetail>("death_time"),
      event<StrategyDetail>("update_time"),
      date<StrategyDetail>("outsample_sdt"),
      event<StrategyRecentUpdate>("last_heartbeat"),
      date<StrategyRecentUpdate>("latest_weight_date"),
      date<LatestWeightRow>("dt"),
      event<LatestWeightRow>("update_time"),
      date<StrategySegment>("sdt"),
      date<StrategySegment>("edt"),
      date<StrategyPosition>("dt"),
      // Factors and factor routes.
      event<FactorListItem>("create_time"),
      event<FactorDetail>("create_time"),
      event<FactorSummary>("generated_at"),
      event<FactorRoute>("create_time"),
      // Mining.
      event<MiningRunItem>("started_at"),
      event<MiningRoute>("create_time"),
      event<MiningFactorItem>("create_time"),
      // Problems.
      date<TimeSegment>("sdt"),
      date<TimeSegment>("edt"),
      date<ProblemMeta>("max_time_segment_date"),
      // Portfolios.
      date<PortfolioListItem>("sdt"),
      date<PortfolioListItem>("edt"),
      date<PortfolioDetail>("rebalance_dates"),
      event<PortfolioDetail>("latest_weights_at"),
      event<PortfolioMeta>("generated_at"),
      date<PortfolioMeta>("sdt"),
      date<PortfolioMeta>("edt"),
      date<CompareSeries>("dates"),
      date<NavSeries>("dates"),
      date<DrawdownRow>("start"),
      date<DrawdownRow>("end"),
      date<DrawdownRow>("recover"),
      date<Positions>("dates"),
  };
  return table;
}

using Key = std::pair<std::string_view, std::string_view>;  // record name, member key

struct Declared {
  std::set<std::string_view> records;
  std::set<Key> timestamps;
};

// Walks the declared field tables down from every printed record.
void walk(const Shape& s, Declared& d, std::set<const Shape*>& seen) {
  if (!seen.insert(&s).second) return;
  if (s.element != nullptr) walk(*s.element, d, seen);
  if (s.kind != Shape::Kind::Record) return;
  d.records.insert(s.name);
  // Every timestamp member, optional or in a list, shares the one shape of its type.
  const Shape* timestamp = &shape_of<records::Timestamp>();
  for (const auto& [key, member, sometimes] : s.members) {
    if (member == timestamp || member->element == timestamp) d.timestamps.insert({s.name, key});
    walk(*member, d, seen);
  }
}

Declared declared() {
  Declared d;
  std::set<const Shape*> seen;
  for (const Shape* s : brx::skills::book_check::printed_records()) walk(*s, d, seen);
  return d;
}

TEST(TimestampMembers, DeclaredTimestampsAreTheEventTimesOfTheTable) {
  const Declared d = declared();
  std::set<Key> events;
  for (const Member& m : members()) {
    EXPECT_TRUE(d.records.contains(m.record)) << m.record << " is printed by no command";
    if (m.kind == Kind::event) {
      events.insert({m.record, m.key});
      EXPECT_TRUE(d.timestamps.contains({m.record, m.key}))
          << m.record << "." << m.key << " is an event time not declared as a timestamp";
    }
  }
  for (const auto& [record, key] : d.timestamps) {
    EXPECT_TRUE(events.contains({record, key}))
        << record << "." << key << " is declared as a timestamp but is no event time of the table";
  }
}

TEST(TimestampMembers, EventTimesPrintInUtcPlus8AndDatesAsReceived) {
  for (const Member& m : members()) {
    SCOPED_TRACE(std::string(m.record) + "." + std::string(m.key));
    EXPECT_EQ(m.print(m.key, kSent), m.kind == Kind::event ? kEventPrinted : kSent);
  }
}

}  // namespace
