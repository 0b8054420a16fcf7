// Every record, filled in full, prints exactly the keys of its table in table
// order, reads back to the same text, and fails under its own name.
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

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace brx::models;
namespace records = brx::records;
namespace json = brx::json;
using brx::testfill::fill;

// What examining one record type yields, compared piece by piece against a Golden row: the keys of
// the printed object in printed order, the keys whose printed value was null, the first printed
// text, the text printed after reading that back, and the failure text from reading a boolean as
// the record.
struct Outcome {
  std::vector<std::string> keys;
  // Keys whose printed value is JSON null; the test requires this list to be empty, so every
  // member of a filled record must print a non-null value.
  std::vector<std::string> null_keys;
  std::string printed;
  // If reading the printed text back fails, this holds the error text instead, so the equality
  // check against printed shows the reason for the failure.
  std::string reprinted;  // the printed text read back and printed again
  // Error text from reading the JSON value true as the record, or the word read if that read
  // succeeded; in that case the expected message cannot match.
  std::string wrong_kind;
};

// Default-constructs a T, hands it to fill, prints it, and collects everything the test checks.
// Each step needs only T's own reading and printing, so one instantiation per record type is
// enough, and its address can sit in the table.
template <class T>
Outcome examine() {
  // Value-initialised, so any member that fill does not set starts from zero or empty rather than
  // from an indeterminate value.
  T v{};
  fill(v);
  Outcome o;
  o.printed = records::to_json_text(v);
  // Parsed with nlohmann's ordered_json, which keeps members in the order they appear. The default
  // json type sorts keys and would hide a record that prints its members out of table order.
  // Printed text that is not valid JSON makes parse throw, which fails the test.
  const auto doc = nlohmann::ordered_json::parse(o.printed);
  for (const auto& [k, e] : doc.items()) {
    o.keys.push_back(k);
    // Only top-level members are checked for null; nulls nested inside arrays or objects are not
    // looked at.
    if (e.is_null()) o.null_keys.push_back(k);
  }
  // The round trip goes through text reading, the path a bare body takes. Printing the result
  // again and comparing it with the first print shows that reading keeps every value and the key
  // order.
  if (auto back = records::read_text<T>(o.printed)) {
    o.reprinted = records::to_json_text(*back);
  } else {
    o.reprinted = back.error();
  }
  // Reads through the value path with a boolean where an object or array is expected. The message
  // must name the record, so the table's name field is the name the type reports, which is not
  // necessarily its C++ spelling, as the two Page rows show.
  auto wrong = records::read_value<T>(json::Value(true));
  o.wrong_kind = wrong ? "read" : wrong.error();
  return o;
}

// One table row: the name a record's failures carry, the examiner for that record type, and the
// exact keys a filled record prints, in printed order.
struct Golden {
  const char* name;
  // A plain function pointer is enough, because each examine<T> takes no arguments and returns an
  // Outcome; the template argument is fixed where the table entry names it.
  Outcome (*examine)();
  std::vector<std::string> keys;
};

// Built once, on the first call, as a function-local static and returned by reference, so the test
// loop does not copy the rows.
const std::vector<Golden>& goldens() {
  // The key lists are in printed order. That is table order, which is not always alphabetical:
  // RunProgress puts fcRunId first, while ExperimentListItem is alphabetical. For
  // ReviewMatrixItem, StrategyMarketDist and StrategySegment, the last two keys, aa_extra and
  // zz_extra, come after every named member even though aa_extra would sort first. So keys outside
  // the named members print after them, in their own key order. Both Page instantiations carry the
  // name Page because the error text has no template argument.
  static const std::vector<Golden> table = {
      // Market data and runs.
      {"Market", examine<Market>, {"market", "count"}},
      {"Symbol", examine<Symbol>, {"id", "name", "symbol", "market", "updateAt"}},
      {"Page", examine<Page<Symbol>>, {"page", "size", "total", "items"}},
      {"Page", examine<Page<RunSummary>>, {"page", "size", "total", "items"}},
      {"CalendarDay", examine<CalendarDay>, {"exchange", "calDate", "isOpen", "pretradeDate"}},
      {"AdoptedRoute", examine<AdoptedRoute>, {"routeCode", "name"}},
      {"RouteCreated", examine<RouteCreated>, {"routeCode"}},
      {"TriggerAck", examine<TriggerAck>, {"fcRunId", "status", "routeCode"}},
      {"RunProgress",
       examine<RunProgress>,
       {"fcRunId", "status", "problemCode", "routeCode", "statusText", "done", "ok", "percent", "step", "message",
        "errorCode", "errorMessage", "resultPath", "createdAt", "finishedAt"}},
      {"RunSummary",
       examine<RunSummary>,
       {"fcRunId", "routeCode", "status", "statusText", "done", "ok", "errorCode", "errorMessage", "resultPath",
        "createdAt", "finishedAt"}},
      // Experiments and promotions.
      {"ExperimentList", examine<ExperimentList>, {"items", "total"}},
      {"ExperimentListItem",
       examine<ExperimentListItem>,
       {"dataset", "description", "elapsed_s", "errors", "failed", "freq", "id", "n_backtests", "n_strategies",
        "pass_rate", "passed", "problem_code", "problem_name", "problem_type", "route", "run_at", "scanned",
        "skipped", "status", "strategy_count", "symbols_count", "total_elapsed"}},
      {"ExperimentDetail", examine<ExperimentDetail>, {"overview"}},
      {"ExperimentOverview",
       examine<ExperimentOverview>,
       {"description", "dataset", "elapsed_s", "errors", "failed", "freq", "model_configs_used", "n_backtests",
        "n_strategies", "passed", "pass_rate", "problem_code", "problem_name", "problem_type", "review_fn",
        "run_at", "scanned", "skipped", "status", "symbols", "time_segments", "total_elapsed"}},
      {"ExperimentTimeSegment", examine<ExperimentTimeSegment>, {"edt", "name", "sdt"}},
      {"ExperimentStrategies", examine<ExperimentStrategies>, {"items", "total"}},
      {"ExperimentStrategyItem",
       examine<ExperimentStrategyItem>,
       {"code", "end_date", "factor_count", "metrics", "model", "passed", "route", "start_date", "symbol_count",
        "verdict", "weight_type"}},
      {"ReviewMatrix", examine<ReviewMatrix>, {"items", "segments"}},
      {"ReviewMatrixItem",
       examine<ReviewMatrixItem>,
       {"edt", "sdt", "segment_name", "strategy", "aa_extra", "zz_extra"}},
      {"StrategyDeleted", examine<StrategyDeleted>, {"experiment_id", "strategy_code", "deleted"}},
      {"RunDeleted", examine<RunDeleted>, {"experiment_id", "deleted"}},
      {"Promotion",
       examine<Promotion>,
       {"promotion_id", "experiment_id", "strategy_code", "status", "phase", "registered", "lifecycle", "realtime",
        "error", "created_at", "updated_at"}},
      // Gifts and strategy write acknowledgements.
      {"GiftView",
       examine<GiftView>,
       {"gift_code", "strategy_codes", "max_claims", "claimed", "ttl_days", "created_at", "expires_at",
        "unavailable_strategy_codes"}},
      {"GiftList", examine<GiftList>, {"items"}},
      {"GiftRevoked", examine<GiftRevoked>, {"revoked"}},
      {"GiftPreview",
       examine<GiftPreview>,
       {"from_user_id", "items", "remaining_claims", "expires_at", "claimable", "already_claimed"}},
      {"GiftPreviewItem", examine<GiftPreviewItem>, {"strategy_code", "description", "available", "reason"}},
      {"GiftClaimed", examine<GiftClaimed>, {"from_user_id", "items"}},
      {"GiftClaimItem", examine<GiftClaimItem>, {"origin_strategy_code", "strategy_code", "inserted", "renamed"}},
      {"StatusUpdated", examine<StatusUpdated>, {"code", "status"}},
      {"MemoUpdated", examine<MemoUpdated>, {"code", "memo"}},
      {"TagUpdated", examine<TagUpdated>, {"code", "tag"}},
      // Strategy list and detail.
      {"StrategyList",
       examine<StrategyList>,
       {"items", "market_distribution", "page", "page_size", "status_counts", "total"}},
      {"StrategyMarketDist", examine<StrategyMarketDist>, {"market", "aa_extra", "zz_extra"}},
      {"StrategyListItem",
       examine<StrategyListItem>,
       {"base_freq", "code", "description", "memo", "factor_count", "factor_route", "last_heartbeat",
        "latest_weight_date", "problem_code", "problem_name", "problem_description", "metrics", "nav_preview",
        "outsample_sdt", "status", "tags", "weight_type"}},
      {"StrategyNav", examine<StrategyNav>, {"dates", "drawdown", "nav", "oos_start"}},
      {"StrategyDetail",
       examine<StrategyDetail>,
       {"base_freq", "code", "death_time", "description", "memo", "outsample_sdt", "recent_update", "status", "tags",
        "update_time", "weight_type"}},
      {"StrategyRecentUpdate", examine<StrategyRecentUpdate>, {"last_heartbeat", "latest_weight_date"}},
      {"LatestWeights", examine<LatestWeights>, {"items"}},
      {"LatestWeightRow", examine<LatestWeightRow>, {"dt", "symbol", "weight", "strategy", "update_time"}},
      {"TradesResponse", examine<TradesResponse>, {"items"}},
      // Strategy performance, positions and imports.
      {"StrategySegments", examine<StrategySegments>, {"items"}},
      {"StrategySegment",
       examine<StrategySegment>,
       {"edt", "is_live", "sdt", "segment_name", "aa_extra", "zz_extra"}},
      {"StrategyPeriodic", examine<StrategyPeriodic>, {"monthly", "yearly"}},
      {"StrategyPositions", examine<StrategyPositions>, {"items"}},
      {"StrategyPosition", examine<StrategyPosition>, {"dt", "symbol", "weight"}},
      {"StrategyRecentEval",
       examine<StrategyRecentEval>,
       {"history", "history_ok", "is_good", "params", "reason", "recent", "recent_ok"}},
      {"StrategiesImported", examine<StrategiesImported>, {"total", "inserted", "existing", "items"}},
      {"StrategyImportItem", examine<StrategyImportItem>, {"strategy_code", "inserted", "lifecycle", "toml_sha256"}},
      // Factor list and detail.
      {"FactorList", examine<FactorList>, {"items", "total", "page", "page_size", "sampled"}},
      {"FactorListItem",
       examine<FactorListItem>,
       {"factor_name", "factor_code", "compute_engine", "engine_full", "description", "creator", "create_time",
        "route", "route_name", "is_deleted", "delete_reason", "tags", "metrics", "agg"}},
      {"FactorAgg",
       examine<FactorAgg>,
       {"best_sharpe", "mean_sharpe", "median_sharpe", "median_calmar", "pos_sharpe_ratio", "problem_count",
        "best_problem"}},
      {"FactorDetail",
       examine<FactorDetail>,
       {"factor_name", "factor_code", "compute_engine", "engine_full", "description", "creator", "create_time",
        "route", "route_name", "is_deleted", "delete_reason", "tags", "evaluations"}},
      {"FactorTagDetail", examine<FactorTagDetail>, {"tag", "detail"}},
      {"FactorEvaluation", examine<FactorEvaluation>, {"problem", "method", "status", "sharpe", "calmar"}},
      {"FactorSoftDeleted", examine<FactorSoftDeleted>, {"factor_name", "is_deleted"}},
      // Factor summary and factor routes.
      {"FactorSummary",
       examine<FactorSummary>,
       {"total_routes", "total_factors", "deleted_factors", "total_evaluations", "engine_distribution",
        "route_distribution", "tag_distribution", "generated_at"}},
      {"FactorEngineDist", examine<FactorEngineDist>, {"engine", "engine_full", "count"}},
      {"FactorRouteDist",
       examine<FactorRouteDist>,
       {"route_code", "route_name", "engine", "factor_count", "total", "avg_sharpe", "top_factors"}},
      {"FactorRouteTopFactor", examine<FactorRouteTopFactor>, {"factor_name", "sharpe"}},
      {"FactorTagDist", examine<FactorTagDist>, {"tag", "count"}},
      {"FactorRoutesResponse", examine<FactorRoutesResponse>, {"items", "total"}},
      {"FactorRoute",
       examine<FactorRoute>,
       {"code", "name", "compute_engine", "key_inspect", "economic_logic", "why_effective", "market_mechanism",
        "failure_scenarios", "description", "tags", "creator", "create_time"}},
      {"RouteDeleted",
       examine<RouteDeleted>,
       {"route_code", "deleted", "dry_run", "mining_runs", "failed_mining_runs", "orphaned_factors"}},
      // Mining.
      {"MiningRunList", examine<MiningRunList>, {"items", "total"}},
      {"MiningRunItem",
       examine<MiningRunItem>,
       {"elapsed_s", "retain_rate", "retained", "route_code", "route_name", "run_id", "started_at", "status",
        "total_candidates"}},
      {"MiningOverview",
       examine<MiningOverview>,
       {"elimination_breakdown", "funnel", "kpi", "problem_groups", "route", "run_dir", "run_id"}},
      {"MiningKpi",
       examine<MiningKpi>,
       {"eliminated", "evaluate_methods", "problem_count", "retain_rate", "retained", "total_candidates",
        "total_evaluations"}},
      {"MiningFunnelStage", examine<MiningFunnelStage>, {"eliminated", "remaining", "stage", "step"}},
      {"MiningEliminationItem", examine<MiningEliminationItem>, {"count", "kind", "reason", "stage"}},
      {"MiningProblemGroup", examine<MiningProblemGroup>, {"count", "label", "prefix"}},
      {"MiningRoute",
       examine<MiningRoute>,
       {"code", "compute_engine", "create_time", "creator", "economic_logic", "failure_scenarios", "key_inspect",
        "market_mechanism", "name", "tags", "why_effective"}},
      {"MiningFactorList", examine<MiningFactorList>, {"items", "page", "page_size", "total"}},
      {"MiningFactorItem",
       examine<MiningFactorItem>,
       {"agg", "compute_engine", "create_time", "description", "eval_count", "factor_code", "factor_name", "metrics",
        "problem_count"}},
      {"MiningFactorAgg",
       examine<MiningFactorAgg>,
       {"best_problem", "best_sharpe", "mean_sharpe", "median_sharpe", "median_calmar", "pos_sharpe_ratio",
        "problem_count"}},
      // Problems and whoami.
      {"ProblemList", examine<ProblemList>, {"items", "total"}},
      {"ProblemView",
       examine<ProblemView>,
       {"code", "dataset", "description", "domains", "editable", "freq", "name", "source", "symbols",
        "problem_type", "type_label", "time_segments"}},
      {"TimeSegment", examine<TimeSegment>, {"edt", "name", "sdt"}},
      {"ProblemMeta",
       examine<ProblemMeta>,
       {"code_gen", "dataset_options", "default_time_segments", "freq_options", "max_time_segment_date",
        "problem_types", "required_segments"}},
      {"LabeledOption", examine<LabeledOption>, {"label", "value"}},
      {"ProblemTypeOption", examine<ProblemTypeOption>, {"id_field", "id_hint", "id_label", "label", "value"}},
      {"WhoAmI", examine<WhoAmI>, {"user_id"}},
      // Portfolios.
      {"PortfolioList", examine<PortfolioList>, {"items"}},
      {"PortfolioListItem",
       examine<PortfolioListItem>,
       {"code", "description", "status", "base_market", "base_freq", "symbol_count", "strategy_count", "sdt", "edt",
        "annual_return", "sharpe", "max_drawdown", "abs_return", "job_status", "job_error"}},
      {"PortfolioDetail",
       examine<PortfolioDetail>,
       {"meta", "strategies", "rebalance_dates", "latest_weights", "latest_weights_at", "metrics", "compare_metrics",
        "compare", "nav", "monthly", "symbol_returns", "drawdowns", "verdict", "positions", "has_report"}},
      {"PortfolioMeta",
       examine<PortfolioMeta>,
       {"code", "description", "status", "base_market", "base_freq", "price_field", "rebalance_method",
        "lookback_days", "config_hash", "generated_at", "fee_bp", "digits", "symbol_count", "sdt", "edt"}},
      {"PortfolioStrategy", examine<PortfolioStrategy>, {"strategy_id", "weight"}},
      {"TargetWeight", examine<TargetWeight>, {"symbol", "weight"}},
      {"CompareSeries", examine<CompareSeries>, {"dates", "series"}},
      {"NavSeries", examine<NavSeries>, {"dates", "nav", "drawdown", "cum_return"}},
      {"MonthlyRow", examine<MonthlyRow>, {"year", "values"}},
      {"SymbolReturn", examine<SymbolReturn>, {"symbol", "ret"}},
      {"DrawdownRow",
       examine<DrawdownRow>,
       {"start", "end", "recover", "depth", "drawdown_days", "recover_days", "new_high_gap"}},
      {"Positions", examine<Positions>, {"dates", "symbols", "weights"}},
      {"CreatePortfolioAck", examine<CreatePortfolioAck>, {"portfolio_code", "status"}},
  };
  return table;
}

// For every row, examines the record type and checks four things. EXPECT rather than ASSERT lets
// one failing record report without hiding the rows after it.
TEST(ModelGolden, FilledRecordsPrintTheirTableKeysInOrder) {
  for (const auto& g : goldens()) {
    // SCOPED_TRACE adds the row name to each failure. The two Page rows share a name, so for a
    // Page failure the printed text is what tells them apart.
    SCOPED_TRACE(g.name);
    const Outcome o = g.examine();
    // Vector equality is order-sensitive, so a missing, extra or moved key fails; the printed text
    // is streamed with the failure for context.
    EXPECT_EQ(o.keys, g.keys) << o.printed;
    EXPECT_TRUE(o.null_keys.empty()) << o.printed;
    // A failed read-back leaves its error text in reprinted, so this comparison then shows the
    // reading failure.
    EXPECT_EQ(o.reprinted, o.printed);
    // The expected text spells out the whole message: invalid type, the boolean true in
    // backquotes, then the word struct followed by the row's name.
    EXPECT_EQ(o.wrong_kind, std::string("invalid type: boolean `true`, expected struct ") + g.name);
  }
}

}  // namespace
