/*
 * Declares the records for the factor library: a paged factor list whose items embed a FactorAgg
 * of figures, a factor detail with tag objects and per-problem evaluations, the soft-deletion and
 * route-deletion answers, a summary made of engine, route and tag distributions, and the factor
 * routes themselves. Each struct is paired with a BRX_RECORD list that repeats its members in
 * order, marking each one req, opt or def. The members here are not in byte order. FactorListItem
 * and FactorDetail share the same leading members, and free-form metrics are kept as
 * json::ValueText.
 */
#pragma once
// The factor library (list, detail, soft deletion), its summary statistics, and
// the factor routes with their deletion (research envelope data).
#include "json/value_text.hpp"
#include "records/record.hpp"
#include "records/timestamp.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brx::models {

using records::Timestamp;

// Only problem_count is req. The five doubles and best_problem are optional, and of those only
// median_calmar and best_problem carry may_leave_out.
struct FactorAgg {
  std::optional<double> best_sharpe;
  std::optional<double> mean_sharpe;
  std::optional<double> median_sharpe;
  std::optional<double> median_calmar;
  std::optional<double> pos_sharpe_ratio;
  std::int64_t problem_count = 0;
  std::optional<std::string> best_problem;
};
BRX_RECORD(FactorAgg,
           opt("best_sharpe", &FactorAgg::best_sharpe),
           opt("mean_sharpe", &FactorAgg::mean_sharpe),
           opt("median_sharpe", &FactorAgg::median_sharpe),
           opt("median_calmar", &FactorAgg::median_calmar, may_leave_out),
           opt("pos_sharpe_ratio", &FactorAgg::pos_sharpe_ratio),
           req("problem_count", &FactorAgg::problem_count),
           opt("best_problem", &FactorAgg::best_problem, may_leave_out))

struct FactorListItem {
  // Besides the members listed req, creator and delete_reason are opt, tags and metrics are def,
  // and agg is req.
  std::string factor_name;
  std::string factor_code;  // the factor's expression
  std::string compute_engine;
  std::string engine_full;
  std::string description;
  std::optional<std::string> creator;
  // A parsed Timestamp under a req entry, so it has no optional fallback.
  Timestamp create_time;
  std::string route;
  std::string route_name;
  // delete_reason is a separate optional, and nothing here requires it to be set when this flag is
  // true.
  bool is_deleted = false;
  std::optional<std::string> delete_reason;
  // Plain strings here, under a def entry; FactorDetail reads its tags as objects instead.
  std::vector<std::string> tags;
  // Not optional and read through a def entry, so is_null() is the only test for a missing value.
  json::ValueText metrics;
  // A nested record under a req entry; its own problem_count is required as well.
  FactorAgg agg;
};
BRX_RECORD(FactorListItem,
           req("factor_name", &FactorListItem::factor_name),
           req("factor_code", &FactorListItem::factor_code),
           req("compute_engine", &FactorListItem::compute_engine),
           req("engine_full", &FactorListItem::engine_full),
           req("description", &FactorListItem::description),
           opt("creator", &FactorListItem::creator),
           req("create_time", &FactorListItem::create_time),
           req("route", &FactorListItem::route),
           req("route_name", &FactorListItem::route_name),
           req("is_deleted", &FactorListItem::is_deleted),
           opt("delete_reason", &FactorListItem::delete_reason),
           def("tags", &FactorListItem::tags),
           def("metrics", &FactorListItem::metrics),
           req("agg", &FactorListItem::agg))

struct FactorList {
  // Only items is def; total, page, page_size and sampled are each read from their own req keys
  // and are not derived from one another.
  std::vector<FactorListItem> items;
  std::int64_t total = 0;
  std::int64_t page = 0;
  std::int64_t page_size = 0;
  std::int64_t sampled = 0;
};
BRX_RECORD(FactorList,
           def("items", &FactorList::items),
           req("total", &FactorList::total),
           req("page", &FactorList::page),
           req("page_size", &FactorList::page_size),
           req("sampled", &FactorList::sampled))

struct FactorTagDetail {
  // Both members are req strings.
  std::string tag;
  std::string detail;
};
BRX_RECORD(FactorTagDetail, req("tag", &FactorTagDetail::tag), req("detail", &FactorTagDetail::detail))

struct FactorEvaluation {
  std::string problem;  // the research problem's code
  // method and status are req strings, while the two scores after them are optional and may be
  // left out.
  std::string method;
  std::string status;
  std::optional<double> sharpe;
  std::optional<double> calmar;
};
BRX_RECORD(FactorEvaluation,
           req("problem", &FactorEvaluation::problem),
           req("method", &FactorEvaluation::method),
           req("status", &FactorEvaluation::status),
           opt("sharpe", &FactorEvaluation::sharpe, may_leave_out),
           opt("calmar", &FactorEvaluation::calmar, may_leave_out))

// The first eleven members are those of FactorListItem; the tags here are objects.
struct FactorDetail {
  // This record lacks the metrics and agg of the list item and has evaluations instead.
  std::string factor_name;
  std::string factor_code;
  std::string compute_engine;
  std::string engine_full;
  std::string description;
  std::optional<std::string> creator;
  Timestamp create_time;
  std::string route;
  std::string route_name;
  bool is_deleted = false;
  std::optional<std::string> delete_reason;
  // Each tag is a FactorTagDetail holding two req strings, tag and detail.
  std::vector<FactorTagDetail> tags;
  // A def entry, so the key may be missing; each element needs its problem, method and status.
  std::vector<FactorEvaluation> evaluations;
};
BRX_RECORD(FactorDetail,
           req("factor_name", &FactorDetail::factor_name),
           req("factor_code", &FactorDetail::factor_code),
           req("compute_engine", &FactorDetail::compute_engine),
           req("engine_full", &FactorDetail::engine_full),
           req("description", &FactorDetail::description),
           opt("creator", &FactorDetail::creator),
           req("create_time", &FactorDetail::create_time),
           req("route", &FactorDetail::route),
           req("route_name", &FactorDetail::route_name),
           req("is_deleted", &FactorDetail::is_deleted),
           opt("delete_reason", &FactorDetail::delete_reason),
           def("tags", &FactorDetail::tags),
           def("evaluations", &FactorDetail::evaluations))

struct FactorSoftDeleted {
  // Both members are req, giving the factor's name and its deletion flag.
  std::string factor_name;
  bool is_deleted = false;
};
BRX_RECORD(FactorSoftDeleted,
           req("factor_name", &FactorSoftDeleted::factor_name),
           req("is_deleted", &FactorSoftDeleted::is_deleted))

struct FactorEngineDist {
  // All three members are req.
  std::string engine;
  std::string engine_full;
  std::int64_t count = 0;
};
BRX_RECORD(FactorEngineDist,
           req("engine", &FactorEngineDist::engine),
           req("engine_full", &FactorEngineDist::engine_full),
           req("count", &FactorEngineDist::count))

struct FactorRouteTopFactor {
  std::string factor_name;
  // An opt entry without may_leave_out.
  std::optional<double> sharpe;  // the mean Sharpe ratio
};
BRX_RECORD(FactorRouteTopFactor,
           req("factor_name", &FactorRouteTopFactor::factor_name),
           opt("sharpe", &FactorRouteTopFactor::sharpe))

struct FactorRouteDist {
  // factor_count and total are separate req counts, and nothing here relates one to the other.
  std::string route_code;
  std::string route_name;
  std::string engine;
  std::int64_t factor_count = 0;
  std::int64_t total = 0;
  // Optional, so an empty optional and a present value are distinct states.
  std::optional<double> avg_sharpe;
  // A def list, where each entry needs a factor_name and may have no sharpe value.
  std::vector<FactorRouteTopFactor> top_factors;
};
BRX_RECORD(FactorRouteDist,
           req("route_code", &FactorRouteDist::route_code),
           req("route_name", &FactorRouteDist::route_name),
           req("engine", &FactorRouteDist::engine),
           req("factor_count", &FactorRouteDist::factor_count),
           req("total", &FactorRouteDist::total),
           opt("avg_sharpe", &FactorRouteDist::avg_sharpe),
           def("top_factors", &FactorRouteDist::top_factors))

struct FactorTagDist {
  std::string tag;
  std::int64_t count = 0;
};
BRX_RECORD(FactorTagDist, req("tag", &FactorTagDist::tag), req("count", &FactorTagDist::count))

struct FactorSummary {
  // The four counts are req, the three distributions are def lists, and generated_at is opt.
  std::int64_t total_routes = 0;
  std::int64_t total_factors = 0;
  std::int64_t deleted_factors = 0;
  std::int64_t total_evaluations = 0;
  std::vector<FactorEngineDist> engine_distribution;
  std::vector<FactorRouteDist> route_distribution;
  std::vector<FactorTagDist> tag_distribution;
  // The only optional member of the summary.
  std::optional<Timestamp> generated_at;
};
BRX_RECORD(FactorSummary,
           req("total_routes", &FactorSummary::total_routes),
           req("total_factors", &FactorSummary::total_factors),
           req("deleted_factors", &FactorSummary::deleted_factors),
           req("total_evaluations", &FactorSummary::total_evaluations),
           def("engine_distribution", &FactorSummary::engine_distribution),
           def("route_distribution", &FactorSummary::route_distribution),
           def("tag_distribution", &FactorSummary::tag_distribution),
           opt("generated_at", &FactorSummary::generated_at))

struct FactorRoute {
  // Every string member except creator is a req entry, and the two string lists, failure_scenarios
  // and tags, are def.
  std::string code;
  std::string name;
  std::string compute_engine;
  std::string key_inspect;
  std::string economic_logic;
  std::string why_effective;
  std::string market_mechanism;
  std::vector<std::string> failure_scenarios;
  std::string description;
  std::vector<std::string> tags;
  std::optional<std::string> creator;
  // A req Timestamp, as in FactorListItem and FactorDetail.
  Timestamp create_time;
};
BRX_RECORD(FactorRoute,
           req("code", &FactorRoute::code),
           req("name", &FactorRoute::name),
           req("compute_engine", &FactorRoute::compute_engine),
           req("key_inspect", &FactorRoute::key_inspect),
           req("economic_logic", &FactorRoute::economic_logic),
           req("why_effective", &FactorRoute::why_effective),
           req("market_mechanism", &FactorRoute::market_mechanism),
           def("failure_scenarios", &FactorRoute::failure_scenarios),
           req("description", &FactorRoute::description),
           def("tags", &FactorRoute::tags),
           opt("creator", &FactorRoute::creator),
           req("create_time", &FactorRoute::create_time))

struct FactorRoutesResponse {
  // items is def and total is req, read from its own key rather than computed from items.size().
  std::vector<FactorRoute> items;
  std::int64_t total = 0;
};
BRX_RECORD(FactorRoutesResponse,
           def("items", &FactorRoutesResponse::items),
           req("total", &FactorRoutesResponse::total))

// A non-empty `failed_mining_runs` still comes with a successful answer.
struct RouteDeleted {
  // All six members are req entries.
  std::string route_code;
  bool deleted = false;
  bool dry_run = false;
  // The only unsigned count in this file, and the only entry marked as_usize.
  std::uint64_t mining_runs = 0;
  // Unlike every other list in this file, this one is a req entry rather than def.
  std::vector<std::string> failed_mining_runs;
  // A signed count, unlike mining_runs.
  std::int64_t orphaned_factors = 0;
};
BRX_RECORD(RouteDeleted,
           req("route_code", &RouteDeleted::route_code),
           req("deleted", &RouteDeleted::deleted),
           req("dry_run", &RouteDeleted::dry_run),
           req("mining_runs", &RouteDeleted::mining_runs, as_usize),
           req("failed_mining_runs", &RouteDeleted::failed_mining_runs),
           req("orphaned_factors", &RouteDeleted::orphaned_factors))

}  // namespace brx::models
