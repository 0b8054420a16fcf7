/*
 * Declares the records for strategy-library answers. StrategyListOf is a template over a Keep type
 * whose three member types choose how the items, the market distribution and the status counts are
 * held. StrategyList is its whole form, and the table of every form is written out by hand.
 * StrategyMarketDist reads market by name and gathers every other key into a catch-all map.
 * StrategyDetail nests StrategyRecentUpdate, and the trades stay an untyped json::ListText.
 */
#pragma once
// The live strategy library: the paged list with its breakdowns, one strategy's
// detail and net-value series, the latest weights and the key trades
// (research envelope data).
#include "json/value_text.hpp"
#include "records/record.hpp"
#include "records/timestamp.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brx::models {

using records::OtherKeysMap;
using records::Timestamp;

// One market's share of the list; the per-status counts come under whatever
// names the platform uses, so they are kept as they arrive.
struct StrategyMarketDist {
  std::string market;
  // Named as the catch-all in BRX_RECORD_WITH_OTHERS below; market is the only key read into a
  // named member.
  OtherKeysMap others;
};
BRX_RECORD_WITH_OTHERS(StrategyMarketDist, others, req("market", &StrategyMarketDist::market))

struct StrategyNav {
  std::vector<std::string> dates;
  std::vector<double> drawdown;
  std::vector<double> nav;
  // A plain opt; by the rule on MiningRoute a missing start prints null.
  std::optional<std::string> oos_start;
};
BRX_RECORD(StrategyNav,
           def("dates", &StrategyNav::dates),
           def("drawdown", &StrategyNav::drawdown),
           def("nav", &StrategyNav::nav),
           opt("oos_start", &StrategyNav::oos_start))

struct StrategyListItem {
  std::string base_freq;
  std::string code;
  std::string description;
  std::string memo;
  // The members marked may_leave_out below, from factor_count through nav_preview, may be missing
  // from an item; last_heartbeat, latest_weight_date and outsample_sdt are plain opt.
  std::optional<std::int64_t> factor_count;
  std::optional<std::string> factor_route;
  std::optional<Timestamp> last_heartbeat;
  std::optional<std::string> latest_weight_date;  // a plain date
  std::optional<std::string> problem_code;
  std::optional<std::string> problem_name;
  std::optional<std::string> problem_description;
  std::optional<json::ValueText> metrics;
  // A nested StrategyNav read by its own table when present.
  std::optional<StrategyNav> nav_preview;
  std::optional<std::string> outsample_sdt;
  std::string status;
  std::vector<std::string> tags;
  std::string weight_type;
};
// The listing is not alphabetical: memo stands before factor_count, and problem_name before
// problem_description.
BRX_RECORD(StrategyListItem,
           req("base_freq", &StrategyListItem::base_freq),
           req("code", &StrategyListItem::code),
           req("description", &StrategyListItem::description),
           def("memo", &StrategyListItem::memo),
           opt("factor_count", &StrategyListItem::factor_count, may_leave_out),
           opt("factor_route", &StrategyListItem::factor_route, may_leave_out),
           opt("last_heartbeat", &StrategyListItem::last_heartbeat),
           opt("latest_weight_date", &StrategyListItem::latest_weight_date),
           opt("problem_code", &StrategyListItem::problem_code, may_leave_out),
           opt("problem_name", &StrategyListItem::problem_name, may_leave_out),
           opt("problem_description", &StrategyListItem::problem_description, may_leave_out),
           opt("metrics", &StrategyListItem::metrics, may_leave_out),
           opt("nav_preview", &StrategyListItem::nav_preview, may_leave_out),
           opt("outsample_sdt", &StrategyListItem::outsample_sdt),
           req("status", &StrategyListItem::status),
           def("tags", &StrategyListItem::tags),
           req("weight_type", &StrategyListItem::weight_type))

// The list's members as a reading keeps them: whole, or (the live-strategy reading
// before a portfolio is created) less of them, read by the same table.
struct WholeStrategyList {
  using Items = std::vector<StrategyListItem>;
  using MarketDist = std::vector<StrategyMarketDist>;
  using Counts = json::ValueText;
};
// Keep must name Items, MarketDist and Counts, or an instantiation of this struct does not
// compile.
template <class Keep>
struct StrategyListOf {
  typename Keep::Items items;
  std::optional<typename Keep::MarketDist> market_distribution;
  std::int64_t page = 0;
  std::int64_t page_size = 0;
  // Held as Keep::Counts, a json::ValueText in the whole form, so the counts' keys are not
  // described here.
  typename Keep::Counts status_counts;
  std::int64_t total = 0;
};
// Written out rather than through BRX_RECORD: every kind of keeping bears the one name,
// which the failures of its reading quote.
template <class Keep>
consteval auto brx_record_desc(const StrategyListOf<Keep>*) {
  using namespace ::brx::records;
  using L = StrategyListOf<Keep>;
  // items and status_counts are def, market_distribution may be left out, and page, page_size and
  // total are req, the same for every Keep.
  return describe<L>("StrategyList", nullptr,
                     def("items", &L::items),
                     opt("market_distribution", &L::market_distribution, may_leave_out),
                     req("page", &L::page),
                     req("page_size", &L::page_size),
                     def("status_counts", &L::status_counts),
                     req("total", &L::total));
}
using StrategyList = StrategyListOf<WholeStrategyList>;

struct StrategyRecentUpdate {
  // Both members are plain opt, yet StrategyDetail marks recent_update req, so the block must be
  // present even when both are missing.
  std::optional<Timestamp> last_heartbeat;
  std::optional<std::string> latest_weight_date;
};
BRX_RECORD(StrategyRecentUpdate,
           opt("last_heartbeat", &StrategyRecentUpdate::last_heartbeat),
           opt("latest_weight_date", &StrategyRecentUpdate::latest_weight_date))

struct StrategyDetail {
  std::string base_freq;
  std::string code;
  // Only death_time carries may_leave_out; outsample_sdt and update_time are plain opt.
  std::optional<Timestamp> death_time;
  std::string description;
  std::string memo;
  std::optional<std::string> outsample_sdt;
  StrategyRecentUpdate recent_update;
  std::string status;
  std::vector<std::string> tags;
  std::optional<Timestamp> update_time;
  std::string weight_type;
};
BRX_RECORD(StrategyDetail,
           req("base_freq", &StrategyDetail::base_freq),
           req("code", &StrategyDetail::code),
           opt("death_time", &StrategyDetail::death_time, may_leave_out),
           req("description", &StrategyDetail::description),
           def("memo", &StrategyDetail::memo),
           opt("outsample_sdt", &StrategyDetail::outsample_sdt),
           req("recent_update", &StrategyDetail::recent_update),
           req("status", &StrategyDetail::status),
           def("tags", &StrategyDetail::tags),
           opt("update_time", &StrategyDetail::update_time),
           req("weight_type", &StrategyDetail::weight_type))

struct LatestWeightRow {
  std::string dt;  // a plain date
  std::string symbol;
  double weight = 0.0;
  std::string strategy;
  // The only opt member of a weight row; dt, symbol, weight and strategy are req.
  std::optional<Timestamp> update_time;
};
BRX_RECORD(LatestWeightRow,
           req("dt", &LatestWeightRow::dt),
           req("symbol", &LatestWeightRow::symbol),
           req("weight", &LatestWeightRow::weight),
           req("strategy", &LatestWeightRow::strategy),
           opt("update_time", &LatestWeightRow::update_time))

struct LatestWeights {
  std::vector<LatestWeightRow> items;
};
BRX_RECORD(LatestWeights, def("items", &LatestWeights::items))

struct TradesResponse {
  json::ListText items;  // each trade as received, nulls included
};
// def, so an answer without items reads as an empty list.
BRX_RECORD(TradesResponse, def("items", &TradesResponse::items))

}  // namespace brx::models
