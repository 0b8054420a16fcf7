// What each command prints, by its command words: the record its handler prints,
// a document it builds in place, or a raw text. The members come from the records'
// own field tables; this table only says which record a command prints.
#include "unit/skills/book_check.hpp"
#include "unit/skills/record_shape.hpp"

#include "models/experiments.hpp"
#include "models/factors.hpp"
#include "models/gifts.hpp"
#include "models/market_runs.hpp"
#include "models/mining.hpp"
#include "models/portfolios.hpp"
#include "models/problems.hpp"
#include "models/strategies.hpp"
#include "models/strategy_series.hpp"
#include "skills/reports.hpp"
#include "update/report.hpp"

#include <algorithm>
#include <utility>

namespace brx::skills::book_check {
namespace {

namespace m = models;

// The shape pointer comes from shape_of, which returns a function-local static, so it stays valid
// for the whole run. one_or_list marks commands that print either one T or a list of them.
template <class T>
Printed record(bool one_or_list = false) {
  return {Printed::Kind::Record, &shape_of<T>(), one_or_list};
}
// Generic JSON built by the command itself from fixed keys, not a declared record.
constexpr Printed kBuiltInPlace{Printed::Kind::BuiltInPlace, nullptr, false};
// The platform's data passed on as received.
Printed platform_value() { return record<json::ValueText>(); }

// Each row is keyed by a command's words joined with single spaces; the empty key is the bare
// --version. The table is built once, on the first call.
const std::vector<std::pair<std::string_view, Printed>>& table() {
  // A vector keeps the rows in order. Lookups scan it in order, so if a key were repeated, only
  // its first row would count.
  static const std::vector<std::pair<std::string_view, Printed>> t = {
      {"", kBuiltInPlace},  // --version
      {"markets", record<std::vector<m::Market>>()},
      {"symbols", record<m::Page<m::Symbol>>()},
      {"calendar", record<std::vector<m::CalendarDay>>()},
      {"route create", record<m::RouteCreated>()},
      {"route adopted", record<std::vector<m::AdoptedRoute>>()},
      {"problem create", kBuiltInPlace},
      {"problem meta", record<m::ProblemMeta>()},
      {"problem list", record<m::ProblemList>()},
      {"problem get", record<m::ProblemView>()},
      {"problem delete", kBuiltInPlace},
      {"mine start", record<m::TriggerAck>()},
      {"mine runs", record<m::Page<m::RunSummary>>()},
      {"mine poll", record<std::vector<m::RunProgress>>()},
      {"explore start", record<m::TriggerAck>()},
      {"explore get", record<m::RunProgress>()},
      {"explore runs", record<m::Page<m::RunSummary>>()},
      {"explore poll", record<std::vector<m::RunProgress>>()},
      {"factor summary", record<m::FactorSummary>()},
      {"factor list", record<m::FactorList>()},
      {"factor get", record<m::FactorDetail>()},
      {"factor delete", record<m::FactorSoftDeleted>()},
      {"factor-routes list", record<m::FactorRoutesResponse>()},
      {"factor-routes delete", record<m::RouteDeleted>()},
      {"mining runs", record<m::MiningRunList>()},
      {"mining overview", record<m::MiningOverview>()},
      {"mining factors", record<m::MiningFactorList>()},
      {"strategy list", record<m::StrategyList>()},
      {"strategy get", record<m::StrategyDetail>()},
      {"strategy metrics", platform_value()},
      {"strategy nav", record<m::StrategyNav>()},
      {"strategy segments", record<m::StrategySegments>()},
      {"strategy periodic", record<m::StrategyPeriodic>()},
      {"strategy positions", record<m::StrategyPositions>()},
      {"strategy latest-positions", record<m::LatestWeights>()},
      {"strategy recent-eval", record<m::StrategyRecentEval>()},
      {"strategy definition", platform_value()},
      {"strategy trades", record<m::TradesResponse>()},
      {"strategy kline", platform_value()},
      {"strategy status", record<m::StatusUpdated>()},
      {"strategy memo", record<m::MemoUpdated>()},
      {"strategy tag-add", record<m::TagUpdated>()},
      {"strategy tag-rm", record<m::TagUpdated>()},
      {"strategy register", record<m::StrategiesImported>()},
      {"experiment list", record<m::ExperimentList>()},
      {"experiment get", record<m::ExperimentDetail>()},
      {"experiment strategies", record<m::ExperimentStrategies>()},
      {"experiment review-matrix", record<m::ReviewMatrix>()},
      {"experiment delete", record<m::StrategyDeleted>()},
      {"experiment delete-run", record<m::RunDeleted>()},
      {"promote start", record<m::Promotion>()},
      {"promote get", record<m::Promotion>()},
      {"gift create", record<m::GiftView>()},
      {"gift list", record<m::GiftList>()},
      {"gift revoke", record<m::GiftRevoked>()},
      {"gift preview", record<m::GiftPreview>()},
      {"gift claim", record<m::GiftClaimed>()},
      {"portfolio list", record<m::PortfolioList>()},
      {"portfolio get", record<m::PortfolioDetail>()},
      {"portfolio create", record<m::CreatePortfolioAck>()},
      {"whoami", record<m::WhoAmI>()},
      {"update", record<update::UpdateReport>()},
      {"auth set", kBuiltInPlace},
      {"auth add", kBuiltInPlace},
      {"auth list", kBuiltInPlace},
      {"auth use", kBuiltInPlace},
      {"auth remove", kBuiltInPlace},
      {"auth status", kBuiltInPlace},
      {"auth unset", kBuiltInPlace},
      // One report for one resolved harness, a list of them for several.
      {"skills install", record<InstallReport>(true)},
      {"skills status", record<InstallStatusReport>(true)},
      {"skills uninstall", record<UninstallReport>(true)},
      {"skills permissions", kBuiltInPlace},
      {"skills show", {Printed::Kind::Text, nullptr, false}},
  };
  return t;
}

}  // namespace

// This collects the distinct shapes of the Record rows, in order of first appearance. BuiltInPlace
// and Text rows carry no shape and are skipped. platform_value rows are Record rows with the
// ValueText shape, so they count.
std::vector<const Shape*> printed_records() {
  std::vector<const Shape*> shapes;
  for (const auto& [words, printed] : table()) {
    // Comparing pointers removes repeats because shape_of yields one object per type. For example,
    // TriggerAck is printed by both "mine start" and "explore start" but is listed once, and
    // Page<RunSummary> likewise.
    if (printed.kind == Printed::Kind::Record && std::ranges::find(shapes, printed.shape) == shapes.end()) {
      shapes.push_back(printed.shape);
    }
  }
  return shapes;
}

// Matching is exact, with no trimming or case folding. An unknown command gives nullopt, and ""
// gives kBuiltInPlace.
std::optional<Printed> printed_by(std::string_view command) {
  for (const auto& [words, printed] : table()) {
    if (words == command) return printed;
  }
  return std::nullopt;
}

}  // namespace brx::skills::book_check
