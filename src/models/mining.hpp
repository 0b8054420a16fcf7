/*
 * Declares the records for factor-mining answers, each with a BRX_RECORD table. MiningRunList
 * lists runs with a separate total. MiningOverview nests a kpi block, funnel stages, an
 * elimination breakdown, problem groups and a route into one run's summary. MiningFactorList pages
 * factors, each carrying its own aggregate block. Every table except MiningFactorAgg's lists its
 * keys alphabetically.
 */
#pragma once
// Factor-mining runs: the run list, one run's overview and the factors it found
// (research envelope data).
#include "json/value_text.hpp"
#include "records/record.hpp"
#include "records/timestamp.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brx::models {

using records::Timestamp;

struct MiningRunItem {
  double elapsed_s = 0.0;
  double retain_rate = 0.0;
  std::int64_t retained = 0;
  std::string route_code;
  std::string route_name;
  std::string run_id;
  // The only opt member of a run item; by the rule on MiningRoute, a missing start prints null.
  std::optional<Timestamp> started_at;
  std::string status;
  std::int64_t total_candidates = 0;
};
BRX_RECORD(MiningRunItem,
           req("elapsed_s", &MiningRunItem::elapsed_s),
           req("retain_rate", &MiningRunItem::retain_rate),
           req("retained", &MiningRunItem::retained),
           req("route_code", &MiningRunItem::route_code),
           req("route_name", &MiningRunItem::route_name),
           req("run_id", &MiningRunItem::run_id),
           opt("started_at", &MiningRunItem::started_at),
           req("status", &MiningRunItem::status),
           req("total_candidates", &MiningRunItem::total_candidates))

struct MiningRunList {
  std::vector<MiningRunItem> items;
  // Read as sent; nothing here checks it against the size of items.
  std::int64_t total = 0;
};
BRX_RECORD(MiningRunList, def("items", &MiningRunList::items), req("total", &MiningRunList::total))

struct MiningKpi {
  std::int64_t eliminated = 0;
  // req, not def, unlike the lists of MiningOverview, so a kpi block must include the key even
  // when the list is empty.
  std::vector<std::string> evaluate_methods;
  std::int64_t problem_count = 0;
  // A double like retained's ratio, but nothing here computes it from retained and
  // total_candidates; both are read as sent.
  double retain_rate = 0.0;
  std::int64_t retained = 0;
  std::int64_t total_candidates = 0;
  std::int64_t total_evaluations = 0;
};
BRX_RECORD(MiningKpi,
           req("eliminated", &MiningKpi::eliminated),
           req("evaluate_methods", &MiningKpi::evaluate_methods),
           req("problem_count", &MiningKpi::problem_count),
           req("retain_rate", &MiningKpi::retain_rate),
           req("retained", &MiningKpi::retained),
           req("total_candidates", &MiningKpi::total_candidates),
           req("total_evaluations", &MiningKpi::total_evaluations))

struct MiningFunnelStage {
  std::int64_t eliminated = 0;
  std::int64_t remaining = 0;
  std::string stage;
  std::string step;
};
BRX_RECORD(MiningFunnelStage,
           req("eliminated", &MiningFunnelStage::eliminated),
           req("remaining", &MiningFunnelStage::remaining),
           req("stage", &MiningFunnelStage::stage),
           req("step", &MiningFunnelStage::step))

struct MiningEliminationItem {
  std::int64_t count = 0;
  std::string kind;
  std::string reason;
  std::string stage;
};
BRX_RECORD(MiningEliminationItem,
           req("count", &MiningEliminationItem::count),
           req("kind", &MiningEliminationItem::kind),
           req("reason", &MiningEliminationItem::reason),
           req("stage", &MiningEliminationItem::stage))

struct MiningProblemGroup {
  std::int64_t count = 0;
  std::string label;
  std::string prefix;  // one accepted group filter of the run's factor list
};
BRX_RECORD(MiningProblemGroup,
           req("count", &MiningProblemGroup::count),
           req("label", &MiningProblemGroup::label),
           req("prefix", &MiningProblemGroup::prefix))

// Unlike FactorRoute, the two lists here are optional: missing prints null, not [].
struct MiningRoute {
  std::string code;
  std::string compute_engine;
  Timestamp create_time;
  // The only opt string of the route; the tables of MiningRoute still require every other string.
  std::optional<std::string> creator;
  std::string economic_logic;
  std::optional<std::vector<std::string>> failure_scenarios;
  std::string key_inspect;
  std::string market_mechanism;
  std::string name;
  std::optional<std::vector<std::string>> tags;
  std::string why_effective;
};
BRX_RECORD(MiningRoute,
           req("code", &MiningRoute::code),
           req("compute_engine", &MiningRoute::compute_engine),
           req("create_time", &MiningRoute::create_time),
           opt("creator", &MiningRoute::creator),
           req("economic_logic", &MiningRoute::economic_logic),
           opt("failure_scenarios", &MiningRoute::failure_scenarios),
           req("key_inspect", &MiningRoute::key_inspect),
           req("market_mechanism", &MiningRoute::market_mechanism),
           req("name", &MiningRoute::name),
           opt("tags", &MiningRoute::tags),
           req("why_effective", &MiningRoute::why_effective))

struct MiningOverview {
  // The three lists are def, while kpi and route are req nested records, so their own tables then
  // decide which inner keys must be present.
  std::vector<MiningEliminationItem> elimination_breakdown;
  std::vector<MiningFunnelStage> funnel;
  MiningKpi kpi;
  std::vector<MiningProblemGroup> problem_groups;
  MiningRoute route;
  std::string run_dir;
  std::string run_id;
};
BRX_RECORD(MiningOverview,
           def("elimination_breakdown", &MiningOverview::elimination_breakdown),
           def("funnel", &MiningOverview::funnel),
           req("kpi", &MiningOverview::kpi),
           def("problem_groups", &MiningOverview::problem_groups),
           req("route", &MiningOverview::route),
           req("run_dir", &MiningOverview::run_dir),
           req("run_id", &MiningOverview::run_id))

// Not alphabetical: `best_problem` first, `median_sharpe` before `median_calmar`.
struct MiningFactorAgg {
  std::optional<std::string> best_problem;
  std::optional<double> best_sharpe;
  std::optional<double> mean_sharpe;
  std::optional<double> median_sharpe;
  std::optional<double> median_calmar;
  std::optional<double> pos_sharpe_ratio;
  // The only req member of the aggregate; the six opt ones have no omit_when_absent and so print
  // null when missing.
  std::int64_t problem_count = 0;
};
BRX_RECORD(MiningFactorAgg,
           opt("best_problem", &MiningFactorAgg::best_problem),
           opt("best_sharpe", &MiningFactorAgg::best_sharpe),
           opt("mean_sharpe", &MiningFactorAgg::mean_sharpe),
           opt("median_sharpe", &MiningFactorAgg::median_sharpe),
           opt("median_calmar", &MiningFactorAgg::median_calmar),
           opt("pos_sharpe_ratio", &MiningFactorAgg::pos_sharpe_ratio),
           req("problem_count", &MiningFactorAgg::problem_count))

struct MiningFactorItem {
  // Nested and req, read through MiningFactorAgg's table with its own key order.
  MiningFactorAgg agg;
  std::string compute_engine;
  Timestamp create_time;
  std::string description;
  std::int64_t eval_count = 0;
  std::string factor_code;
  std::string factor_name;
  // A def json::ValueText rather than a typed record, so no table here describes its keys.
  json::ValueText metrics;
  // Read separately from agg.problem_count; the two are distinct keys and nothing here ties their
  // values together.
  std::int64_t problem_count = 0;
};
BRX_RECORD(MiningFactorItem,
           req("agg", &MiningFactorItem::agg),
           req("compute_engine", &MiningFactorItem::compute_engine),
           req("create_time", &MiningFactorItem::create_time),
           req("description", &MiningFactorItem::description),
           req("eval_count", &MiningFactorItem::eval_count),
           req("factor_code", &MiningFactorItem::factor_code),
           req("factor_name", &MiningFactorItem::factor_name),
           def("metrics", &MiningFactorItem::metrics),
           req("problem_count", &MiningFactorItem::problem_count))

struct MiningFactorList {
  std::vector<MiningFactorItem> items;
  // page, page_size and total are signed 64-bit, all req, while items is def.
  std::int64_t page = 0;
  std::int64_t page_size = 0;
  std::int64_t total = 0;
};
BRX_RECORD(MiningFactorList,
           def("items", &MiningFactorList::items),
           req("page", &MiningFactorList::page),
           req("page_size", &MiningFactorList::page_size),
           req("total", &MiningFactorList::total))

}  // namespace brx::models
