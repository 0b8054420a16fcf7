// The reading and printing rules that differ between look-alike records: absent
// against null against omitted, defaults, the array form, maps of other keys,
// number classes and sizes. Each row reads one input and shows what is printed
// (or the failure text).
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

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace brx::models;
namespace records = brx::records;

using Reader = std::string (*)(std::string_view);

// Reduces a read result to one string: the printed JSON on success, or error: followed by the
// message on failure. Each row can then compare both outcomes against a single expected string.
template <class R>
std::string shown(const R& r) {
  return r ? records::to_json_text(*r) : "error: " + r.error();
}

// Bare bodies: text reading, failures carry a position. Where the column falls
// is the JSON reader's business, so only its presence is shown.
template <class T>
std::string text(std::string_view in) {
  static const std::regex position(" at line [0-9]+ column [0-9]+$");
  return std::regex_replace(shown(records::read_text<T>(in)), position, " at <position>");
}

// Envelope data: value reading, members in ascending key order, no position.
template <class T>
std::string value(std::string_view in) {
  // A parse failure is returned as bad test input rather than as error:, so a malformed row cannot
  // pass as an expected reading failure of the record.
  auto v = records::parse_value(in);
  if (!v) return "bad test input: " + v.error();
  // The parsed value is moved into the reader. Because parse_value arranges members by key and
  // keeps the last of a repeated key, value rows report failures by smallest key, not by input
  // position.
  return shown(records::read_value<T>(std::move(*v)));
}

// One row of a table: what names the row in the trace, read is an instantiation of text or value
// for the record type, in is the input JSON, and out is the exact expected print or error string.
struct Case {
  const char* what;
  Reader read;
  // The views point at string literals, which last for the whole program, so rows held in the
  // vector never dangle.
  std::string_view in;
  std::string_view out;
};

// Each row is checked on its own with EXPECT_EQ, so every mismatching row in a table is reported,
// each tagged with its what and its input.
void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.read(c.in), c.out) << "input: " << c.in;
  }
}

// Shows three ways a record treats a member the input lacks or sends as null. Some members are
// left out of the print: TriggerAck without routeCode prints two keys, and RunProgress drops
// percent sent as null while keeping its false values. Some print null: ExperimentListItem given 3
// of its 22 members prints the other 19 as null, yet RunSummary still requires createdAt. Some
// print an empty default: ProblemView prints a missing symbols as []. Print order is table order,
// not input order: RunProgress's ok moves from first to after done.
TEST(ModelReading, AbsentNullAndOmittedMembers) {
  // Timestamps given without a zone are read as UTC and printed in +08:00. For example, 2024-05-01
  // 10:00:00 prints as 2024-05-01T18:00:00+08:00, and the zoned 2025-03-01T10:00:00Z likewise
  // becomes 2025-03-01T18:00:00+08:00; text that is not a date-time, such as x, stays as it is.
  // Look-alike records differ: MiningRoute prints missing failure_scenarios and tags as null,
  // while FactorRoute prints them as []. A nested record may be empty, as with recent_update {}
  // printing two nulls, but null in its place fails, naming the nested struct.
  run({
      {"start ack without routeCode prints two keys", text<TriggerAck>, R"({"fcRunId":"f","status":"queued"})",
       R"({"fcRunId":"f","status":"queued"})"},
      {"progress prints only what was sent; false stays", text<RunProgress>,
       R"({"ok":false,"fcRunId":"f","done":false,"status":"s","percent":null})",
       R"({"fcRunId":"f","status":"s","done":false,"ok":false})"},
      {"run summary prints absent optionals as null", text<RunSummary>,
       R"({"fcRunId":"f","routeCode":"r","status":"s","statusText":"t","done":true,"ok":true,"createdAt":"2024-05-01 10:00:00"})",
       R"({"fcRunId":"f","routeCode":"r","status":"s","statusText":"t","done":true,"ok":true,"errorCode":null,"errorMessage":null,"resultPath":null,"createdAt":"2024-05-01T18:00:00+08:00","finishedAt":null})"},
      {"run summary needs createdAt", text<RunSummary>,
       R"({"fcRunId":"f","routeCode":"r","status":"s","statusText":"t","done":true,"ok":true})",
       "error: missing field `createdAt` at <position>"},
      {"problem: null domains and missing time_segments are left out", value<ProblemView>,
       R"({"code":"c","dataset":"d","description":"x","domains":null,"editable":true,"freq":"f","name":"n","source":"s","problem_type":"p","type_label":"t"})",
       R"({"code":"c","dataset":"d","description":"x","editable":true,"freq":"f","name":"n","source":"s","symbols":[],"problem_type":"p","type_label":"t"})"},
      {"problem: present empty lists print", value<ProblemView>,
       R"({"time_segments":[],"code":"c","dataset":"d","description":"x","domains":[],"editable":false,"freq":"f","name":"n","source":"s","problem_type":"p","type_label":"t"})",
       R"({"code":"c","dataset":"d","description":"x","domains":[],"editable":false,"freq":"f","name":"n","source":"s","symbols":[],"problem_type":"p","type_label":"t","time_segments":[]})"},
      {"problem meta {} prints the five lists", value<ProblemMeta>, "{}",
       R"({"dataset_options":[],"default_time_segments":[],"freq_options":[],"problem_types":[],"required_segments":[]})"},
      {"problem meta: null code_gen and date are left out", value<ProblemMeta>,
       R"({"code_gen":null,"max_time_segment_date":null})",
       R"({"dataset_options":[],"default_time_segments":[],"freq_options":[],"problem_types":[],"required_segments":[]})"},
      {"problem meta: false code_gen prints", value<ProblemMeta>,
       R"({"code_gen":false,"max_time_segment_date":"2025-12-31"})",
       R"({"code_gen":false,"dataset_options":[],"default_time_segments":[],"freq_options":[],"max_time_segment_date":"2025-12-31","problem_types":[],"required_segments":[]})"},
      {"experiment list item: 19 absent members print null", value<ExperimentListItem>,
       R"({"id":"e","strategy_count":1,"symbols_count":2})",
       R"({"dataset":null,"description":null,"elapsed_s":null,"errors":null,"failed":null,"freq":null,"id":"e","n_backtests":null,"n_strategies":null,"pass_rate":null,"passed":null,"problem_code":null,"problem_name":null,"problem_type":null,"route":null,"run_at":null,"scanned":null,"skipped":null,"status":null,"strategy_count":1,"symbols_count":2,"total_elapsed":null})"},
      {"overview: null symbols stays null, [] stays []", value<ExperimentDetail>,
       R"({"overview":{"symbols":null,"time_segments":[{"name":"IS"}]}})",
       R"({"overview":{"description":null,"dataset":null,"elapsed_s":null,"errors":null,"failed":null,"freq":null,"model_configs_used":null,"n_backtests":null,"n_strategies":null,"passed":null,"pass_rate":null,"problem_code":null,"problem_name":null,"problem_type":null,"review_fn":null,"run_at":null,"scanned":null,"skipped":null,"status":null,"symbols":null,"time_segments":[{"edt":null,"name":"IS","sdt":null}],"total_elapsed":null}})"},
      {"overview must not be null", value<ExperimentDetail>, R"({"overview":null})",
       "error: invalid type: null, expected struct ExperimentOverview"},
      {"mining route: missing and null lists print null, not []", value<MiningRoute>,
       R"({"code":"c","compute_engine":"e","create_time":"","economic_logic":"l","failure_scenarios":null,"key_inspect":"k","market_mechanism":"m","name":"n","why_effective":"w"})",
       R"({"code":"c","compute_engine":"e","create_time":"","creator":null,"economic_logic":"l","failure_scenarios":null,"key_inspect":"k","market_mechanism":"m","name":"n","tags":null,"why_effective":"w"})"},
      {"factor route: missing lists print [], creator null", value<FactorRoute>,
       R"({"code":"c","name":"n","compute_engine":"e","key_inspect":"k","economic_logic":"l","why_effective":"w","market_mechanism":"m","description":"d","creator":null,"create_time":"2025-03-01T10:00:00Z"})",
       R"({"code":"c","name":"n","compute_engine":"e","key_inspect":"k","economic_logic":"l","why_effective":"w","market_mechanism":"m","failure_scenarios":[],"description":"d","tags":[],"creator":null,"create_time":"2025-03-01T18:00:00+08:00"})"},
      {"optional any: null is absent", value<Promotion>,
       R"({"promotion_id":"p","strategy_code":"s","status":"ok","phase":"done","registered":true,"realtime":null,"created_at":"2024-05-01 10:00:00","updated_at":"x"})",
       R"({"promotion_id":"p","experiment_id":null,"strategy_code":"s","status":"ok","phase":"done","registered":true,"lifecycle":null,"realtime":null,"error":null,"created_at":"2024-05-01T18:00:00+08:00","updated_at":"x"})"},
      {"recent update {} prints both members as null", value<StrategyDetail>,
       R"({"base_freq":"1d","code":"c","description":"d","recent_update":{},"status":"s","weight_type":"ts","death_time":"2024-01-01 00:00:00"})",
       R"({"base_freq":"1d","code":"c","death_time":"2024-01-01T08:00:00+08:00","description":"d","memo":"","outsample_sdt":null,"recent_update":{"last_heartbeat":null,"latest_weight_date":null},"status":"s","tags":[],"update_time":null,"weight_type":"ts"})"},
      {"recent update must be there", value<StrategyDetail>,
       R"({"base_freq":"1d","code":"c","description":"d","recent_update":null,"status":"s","weight_type":"ts"})",
       "error: invalid type: null, expected struct StrategyRecentUpdate"},
  });
}

// Members with a default take it only when the key is missing. A missing list becomes [] and a
// missing text becomes empty: GiftPreviewItem prints description as empty, and PortfolioListItem
// prints sdt and edt as empty. Sending null to such a member fails as a wrong type naming the
// expected kind: a sequence for tag_distribution, a string for latest_weights_at, a boolean for
// has_report. Members holding any JSON value are the exception: Positions and
// ExperimentStrategyItem keep null for weights and metrics.
TEST(ModelReading, DefaultedMembers) {
  // Required members still fail by name: StrategiesImported without items reports missing field
  // items. MiningOverview is given only run_id, and elimination_breakdown and funnel come before
  // kpi in table order, yet they are not reported; so they are defaulted, and kpi is the first
  // missing required member. Numbers follow the member's type: fee_bp sent as 1 prints 1.0, while
  // digits sent as 4 prints 4. In TradesResponse, list elements of any JSON keep null and plain
  // integers, while object keys inside them print sorted, a before b.
  run({
      {"strategy list with counts only", value<StrategyList>, R"({"page":1,"page_size":20,"total":0})",
       R"({"items":[],"market_distribution":null,"page":1,"page_size":20,"status_counts":null,"total":0})"},
      {"factor summary with counts only", value<FactorSummary>,
       R"({"total_routes":1,"total_factors":0,"deleted_factors":0,"total_evaluations":0})",
       R"({"total_routes":1,"total_factors":0,"deleted_factors":0,"total_evaluations":0,"engine_distribution":[],"route_distribution":[],"tag_distribution":[],"generated_at":null})"},
      {"a defaulted list refuses null", value<FactorSummary>,
       R"({"total_routes":1,"total_factors":0,"deleted_factors":0,"total_evaluations":0,"tag_distribution":null})",
       "error: invalid type: null, expected a sequence"},
      {"a defaulted list refuses null (meta)", value<ProblemMeta>, R"({"dataset_options":null})",
       "error: invalid type: null, expected a sequence"},
      {"gift preview item: missing description is empty, reason null", value<GiftPreviewItem>,
       R"({"strategy_code":"s","available":true})",
       R"({"strategy_code":"s","description":"","available":true,"reason":null})"},
      {"portfolio placeholder prints all fifteen members", value<PortfolioListItem>,
       R"({"code":"p","description":"d","status":"生成中","base_market":"stock","base_freq":"1d","symbol_count":3,"strategy_count":2,"job_status":"pending"})",
       R"({"code":"p","description":"d","status":"生成中","base_market":"stock","base_freq":"1d","symbol_count":3,"strategy_count":2,"sdt":"","edt":"","annual_return":null,"sharpe":null,"max_drawdown":null,"abs_return":null,"job_status":"pending","job_error":null})"},
      {"portfolio detail with empty parts", value<PortfolioDetail>,
       R"({"meta":{"code":"p","status":"实盘","base_market":"stock","base_freq":"1d","price_field":"close","rebalance_method":"equal_weight","lookback_days":20,"fee_bp":1,"digits":4,"symbol_count":2,"sdt":"2024-01-01","edt":"2024-12-31"},"compare":{},"nav":{},"positions":{}})",
       R"({"meta":{"code":"p","description":"","status":"实盘","base_market":"stock","base_freq":"1d","price_field":"close","rebalance_method":"equal_weight","lookback_days":20,"config_hash":"","generated_at":"","fee_bp":1.0,"digits":4,"symbol_count":2,"sdt":"2024-01-01","edt":"2024-12-31"},"strategies":[],"rebalance_dates":[],"latest_weights":[],"latest_weights_at":"","metrics":null,"compare_metrics":null,"compare":{"dates":[],"series":null},"nav":{"dates":[],"nav":[],"drawdown":[],"cum_return":[]},"monthly":[],"symbol_returns":[],"drawdowns":[],"verdict":null,"positions":{"dates":[],"symbols":[],"weights":null},"has_report":false})"},
      {"a defaulted timestamp refuses null", value<PortfolioDetail>,
       R"({"meta":{},"compare":{},"nav":{},"positions":{},"latest_weights_at":null})",
       "error: invalid type: null, expected a string"},
      {"a defaulted any holds null", value<Positions>, R"({"dates":[],"weights":null})",
       R"({"dates":[],"symbols":[],"weights":null})"},
      {"has_report null is refused", value<PortfolioDetail>,
       R"({"has_report":null,"meta":{},"compare":{},"nav":{},"positions":{}})",
       "error: invalid type: null, expected a boolean"},
      {"a required nested record refuses null", value<PortfolioDetail>,
       R"({"meta":{"code":"p","status":"s","base_market":"m","base_freq":"f","price_field":"c","rebalance_method":"r","lookback_days":1,"fee_bp":1,"digits":1,"symbol_count":1,"sdt":"a","edt":"b"},"compare":{},"nav":{},"positions":null})",
       "error: invalid type: null, expected struct Positions"},
      {"defaulted any keeps null and prints metrics null", value<ExperimentStrategyItem>,
       R"({"code":"c","factor_count":1,"passed":true,"metrics":null})",
       R"({"code":"c","end_date":null,"factor_count":1,"metrics":null,"model":null,"passed":true,"route":null,"start_date":null,"symbol_count":null,"verdict":null,"weight_type":null})"},
      {"list of any keeps null elements, objects sorted", value<TradesResponse>,
       R"({"items":[{"b":1,"a":null},null,3]})", R"({"items":[{"a":null,"b":1},null,3]})"},
      {"import answer needs its items", value<StrategiesImported>, R"({"total":1,"inserted":1,"existing":0})",
       "error: missing field `items`"},
      {"route deletion needs failed_mining_runs", value<RouteDeleted>,
       R"({"route_code":"R","deleted":true,"dry_run":false,"mining_runs":3,"orphaned_factors":0})",
       "error: missing field `failed_mining_runs`"},
      {"kpi needs evaluate_methods", value<MiningKpi>,
       R"({"eliminated":1,"problem_count":1,"retain_rate":0.5,"retained":1,"total_candidates":2,"total_evaluations":3})",
       "error: missing field `evaluate_methods`"},
      {"the first missing required member in table order", value<MiningOverview>, R"({"run_id":"x"})",
       "error: missing field `kpi`"},
  });
}

// A record can also be read from an array whose elements fill its members in table order; either
// way it prints as an object. An array that is too short fails with invalid length N, where N is
// the index of the first member that needed an element, not the array's size. ExperimentList []
// reports 1, because items at index 0 is defaulted and total at index 1 is missing.
// StrategyListItem with 10 elements reports 13, so indices 10 to 12 may be left out and index 13
// may not.
TEST(ModelReading, ArrayForm) {
  // Which members may be left out depends on the record, not on being optional: TriggerAck's
  // optional routeCode still needs its element, while ExperimentStrategyItem's end_date does not.
  // Surplus elements fail differently by path: text reading reports trailing characters, and value
  // reading reports expected fewer elements in array. The error names the plain record, so
  // Page<Symbol> reports struct Page, and a one-member record says element in the singular. Float
  // members read from integer elements print with a fraction: FactorAgg from 1 to 6 prints
  // best_sharpe 1.0 but problem_count 6.
  run({
      {"market from an array prints as an object", text<Market>, R"(["XSHG",2000])",
       R"({"market":"XSHG","count":2000})"},
      {"page: short array names the plain record", text<Page<Symbol>>, "[1,5]",
       "error: invalid length 2, expected struct Page with 4 elements at <position>"},
      {"trigger ack: an optional member still needs its element", text<TriggerAck>, R"(["f","s"])",
       "error: invalid length 2, expected struct TriggerAck with 3 elements at <position>"},
      {"text reading: surplus elements", text<RouteCreated>, R"(["r","x"])",
       "error: trailing characters at <position>"},
      {"value reading: surplus elements", value<RouteCreated>, R"(["r","x"])",
       "error: invalid length 2, expected fewer elements in array"},
      {"all-defaulted record: surplus elements", value<NavSeries>, "[[],[],[],[],[]]",
       "error: invalid length 5, expected fewer elements in array"},
      {"experiment list: defaulted items, total missing", value<ExperimentList>, "[]",
       "error: invalid length 1, expected struct ExperimentList with 2 elements"},
      {"strategy item: end_date may be left out, factor_count may not", value<ExperimentStrategyItem>, R"(["c1"])",
       "error: invalid length 2, expected struct ExperimentStrategyItem with 11 elements"},
      {"strategy item through route", value<ExperimentStrategyItem>, R"(["c1",null,2,null,null,true,"r"])",
       R"({"code":"c1","end_date":null,"factor_count":2,"metrics":null,"model":null,"passed":true,"route":"r","start_date":null,"symbol_count":null,"verdict":null,"weight_type":null})"},
      {"overview: any short array reads", value<ExperimentOverview>, R"(["d","ds",12])",
       R"({"description":"d","dataset":"ds","elapsed_s":12.0,"errors":null,"failed":null,"freq":null,"model_configs_used":null,"n_backtests":null,"n_strategies":null,"passed":null,"pass_rate":null,"problem_code":null,"problem_name":null,"problem_type":null,"review_fn":null,"run_at":null,"scanned":null,"skipped":null,"status":null,"symbols":null,"time_segments":null,"total_elapsed":null})"},
      {"promotion needs all eleven elements", value<Promotion>,
       R"(["p",null,"s","st","ph",true,null,null,null,"2024-01-01 00:00:00"])",
       "error: invalid length 10, expected struct Promotion with 11 elements"},
      {"gift preview item: reason may be left out", value<GiftPreviewItem>, R"(["s","d",false])",
       R"({"strategy_code":"s","description":"d","available":false,"reason":null})"},
      {"gift preview item: two elements are too few", value<GiftPreviewItem>, R"(["s","d"])",
       "error: invalid length 2, expected struct GiftPreviewItem with 4 elements"},
      {"gift view: the defaulted list is skipped first", value<GiftView>, R"(["g"])",
       "error: invalid length 2, expected struct GiftView with 8 elements"},
      {"gift list has no length to miss", value<GiftList>, "[]", R"({"items":[]})"},
      {"strategy list item: 13 elements", value<StrategyListItem>,
       R"(["f","c","d","m",1,"r",null,null,null,null,null,null,null])",
       "error: invalid length 13, expected struct StrategyListItem with 17 elements"},
      {"strategy list item: 10 elements", value<StrategyListItem>, R"(["f","c","d","m",1,"r",null,null,null,null])",
       "error: invalid length 13, expected struct StrategyListItem with 17 elements"},
      {"strategy list item: 6 elements", value<StrategyListItem>, R"(["f","c","d","m",1,"r"])",
       "error: invalid length 6, expected struct StrategyListItem with 17 elements"},
      {"recent eval through is_good", value<StrategyRecentEval>, "[null,null,true]",
       R"({"history":null,"history_ok":null,"is_good":true,"params":null,"reason":null,"recent":null,"recent_ok":null})"},
      {"position row: two elements are too few", value<StrategyPosition>, R"(["2024-01-02","A"])",
       "error: invalid length 2, expected struct StrategyPosition with 3 elements"},
      {"factor agg through problem_count", value<FactorAgg>, "[1,2,3,4,5,6]",
       R"({"best_sharpe":1.0,"mean_sharpe":2.0,"median_sharpe":3.0,"median_calmar":4.0,"pos_sharpe_ratio":5.0,"problem_count":6,"best_problem":null})"},
      {"factor agg: median_calmar may be missing, pos_sharpe_ratio not", value<FactorAgg>, "[1,2,3]",
       "error: invalid length 4, expected struct FactorAgg with 7 elements"},
      {"factor evaluation without its scores", value<FactorEvaluation>, R"(["P","m","ok"])",
       R"({"problem":"P","method":"m","status":"ok","sharpe":null,"calmar":null})"},
      {"factor summary: the lists default, generated_at does not", value<FactorSummary>, "[1,2,3,4]",
       "error: invalid length 7, expected struct FactorSummary with 8 elements"},
      {"route deletion in array form", value<RouteDeleted>, R"(["R1",true,true,2,[],5])",
       R"({"route_code":"R1","deleted":true,"dry_run":true,"mining_runs":2,"failed_mining_runs":[],"orphaned_factors":5})"},
      {"route deletion one short", value<RouteDeleted>, R"(["R1",true,true,2,[]])",
       "error: invalid length 5, expected struct RouteDeleted with 6 elements"},
      {"mining agg: optional members need their elements", value<MiningFactorAgg>, R"([null,1])",
       "error: invalid length 2, expected struct MiningFactorAgg with 7 elements"},
      {"problem meta [] reads like {}", value<ProblemMeta>, "[]",
       R"({"dataset_options":[],"default_time_segments":[],"freq_options":[],"problem_types":[],"required_segments":[]})"},
      {"whoami from one element", value<WhoAmI>, R"(["u1"])", R"({"user_id":"u1"})"},
      {"whoami: singular element", value<WhoAmI>, "[]",
       "error: invalid length 0, expected struct WhoAmI with 1 element"},
      {"portfolio item through strategy_count", value<PortfolioListItem>, R"(["p","d","s","m","f",1,2])",
       R"({"code":"p","description":"d","status":"s","base_market":"m","base_freq":"f","symbol_count":1,"strategy_count":2,"sdt":"","edt":"","annual_return":null,"sharpe":null,"max_drawdown":null,"abs_return":null,"job_status":null,"job_error":null})"},
      {"portfolio item one short", value<PortfolioListItem>, R"(["p","d","s","m","f",1])",
       "error: invalid length 6, expected struct PortfolioListItem with 15 elements"},
      {"drawdown: trailing counts may be left out", value<DrawdownRow>, R"(["a","b",null,-0.2,5])",
       R"({"start":"a","end":"b","recover":null,"depth":-0.2,"drawdown_days":5,"recover_days":null,"new_high_gap":null})"},
      {"drawdown: drawdown_days may not", value<DrawdownRow>, R"(["a","b",null,-0.2])",
       "error: invalid length 4, expected struct DrawdownRow with 7 elements"},
      {"an element that is neither object nor array", value<FactorRoutesResponse>, R"({"items":["x"],"total":1})",
       R"(error: invalid type: string "x", expected struct FactorRoute)"},
  });
}

// Some records keep every key they do not declare. ReviewMatrixItem, StrategyMarketDist and
// StrategySegment print their named members first, in table order, then the other keys sorted in
// byte order, whatever the input order was. Keys in plain ASCII, such as total, sort before the
// non-ASCII keys in the market share row. Values of the other keys keep their kind, so sharpe sent
// as 2 prints 2. Objects nested inside them are sorted too: a, holding y and x, prints x first.
TEST(ModelReading, MapsOfOtherKeys) {
  // These records read only from objects: an array where one is expected fails with invalid type:
  // sequence and the record's name. Keeping other keys does not relax the named ones: a review
  // cell without edt fails with missing field edt, and a market share without market fails the
  // same way even inside StrategyList. A market share holding only market prints just that key.
  // Text reading orders the other keys by key, as value reading does.
  run({
      {"review cell: named members first, then the others in key order", value<ReviewMatrix>,
       R"({"items":[{"strategy":"s","sharpe":1.5,"edt":"e","calmar":null,"segment_name":"IS","sdt":"b"}]})",
       R"({"items":[{"edt":"e","sdt":"b","segment_name":"IS","strategy":"s","calmar":null,"sharpe":1.5}],"segments":[]})"},
      {"review cell: object form only", value<ReviewMatrix>, R"({"items":[["e","b","IS","s"]]})",
       "error: invalid type: sequence, expected struct ReviewMatrixItem"},
      {"review cell: named member missing", value<ReviewMatrixItem>, R"({"strategy":"s","sdt":"b"})",
       "error: missing field `edt`"},
      {"market share keeps every other key, byte order", value<StrategyMarketDist>,
       R"({"暂停":3,"market":"A股","total":3,"实盘":0,"废弃":0})",
       R"({"market":"A股","total":3,"实盘":0,"废弃":0,"暂停":3})"},
      {"market share: only market", value<StrategyList>,
       R"({"market_distribution":[{"market":"m"}],"page":1,"page_size":1,"total":0})",
       R"({"items":[],"market_distribution":[{"market":"m"}],"page":1,"page_size":1,"status_counts":null,"total":0})"},
      {"market share must be an object", value<StrategyList>,
       R"({"market_distribution":[["m"]],"page":1,"page_size":1,"total":0})",
       "error: invalid type: sequence, expected struct StrategyMarketDist"},
      {"market share needs market", value<StrategyList>,
       R"({"market_distribution":[{"total":1}],"page":1,"page_size":1,"total":0})", "error: missing field `market`"},
      {"segment: metrics follow the four named members", value<StrategySegments>,
       R"({"items":[{"sharpe":2,"segment_name":"OOS","is_live":true,"sdt":"a","edt":"b","annual":null}]})",
       R"({"items":[{"edt":"b","is_live":true,"sdt":"a","segment_name":"OOS","annual":null,"sharpe":2}]})"},
      {"segment: object form only", value<StrategySegments>, R"({"items":[["b",true,"a","OOS"]]})",
       "error: invalid type: sequence, expected struct StrategySegment"},
      {"text reading keeps others in key order too", text<ReviewMatrixItem>,
       R"({"z":1,"edt":"e","a":{"y":1,"x":2},"sdt":"b","segment_name":"IS","strategy":"s"})",
       R"({"edt":"e","sdt":"b","segment_name":"IS","strategy":"s","a":{"x":2,"y":1},"z":1})"},
  });
}

TEST(ModelReading, NumbersSizesAndFloatLists) {
  // Float lists differ on null: MonthlyRow values keep a null hole between numbers and print 3 as
  // 3.0, while NavSeries refuses a null element with expected f64. A missing values list prints as
  // []. Members holding any JSON value keep the integer class and sort their keys, so monthly with
  // b set to 2 prints 2, not 2.0, with b first. A text member such as step refuses the number 2.
  run({
      {"percent keeps an integer", text<RunProgress>, R"({"fcRunId":"f","status":"s","percent":42})",
       R"({"fcRunId":"f","status":"s","percent":42})"},
      {"percent keeps a fraction", text<RunProgress>, R"({"fcRunId":"f","status":"s","percent":42.5})",
       R"({"fcRunId":"f","status":"s","percent":42.5})"},
      {"percent keeps an integral float", text<RunProgress>, R"({"fcRunId":"f","status":"s","percent":42.0})",
       R"({"fcRunId":"f","status":"s","percent":42.0})"},
      {"percent refuses a string", text<RunProgress>, R"({"fcRunId":"f","status":"s","percent":"42"})",
       R"(error: invalid type: string "42", expected a JSON number at <position>)"},
      {"float64 from an integer prints with a fraction", value<StrategyPositions>,
       R"({"items":[{"dt":"d","symbol":"A","weight":0}]})", R"({"items":[{"dt":"d","symbol":"A","weight":0.0}]})"},
      {"int64 refuses a float", value<ExperimentListItem>,
       R"({"id":"e","strategy_count":1,"symbols_count":2,"failed":3.5})",
       "error: invalid type: floating point `3.5`, expected i64"},
      {"any keeps integer class and sorts keys", value<StrategyPeriodic>, R"({"monthly":{"夏普比率":1.2,"b":2}})",
       R"({"monthly":{"b":2,"夏普比率":1.2},"yearly":null})"},
      {"u64 takes its maximum", text<Symbol>,
       R"({"id":18446744073709551615,"name":"n","symbol":"s","market":"m","updateAt":""})",
       R"({"id":18446744073709551615,"name":"n","symbol":"s","market":"m","updateAt":""})"},
      {"u64 refuses an integral float", text<Symbol>,
       R"({"id":1.0,"name":"n","symbol":"s","market":"m","updateAt":""})",
       "error: invalid type: floating point `1.0`, expected u64 at <position>"},
      {"u32 page refuses -1", text<Page<RunSummary>>, R"({"page":-1,"size":5,"total":0,"items":[]})",
       "error: invalid value: integer `-1`, expected u32 at <position>"},
      {"u8 refuses 300", value<GiftView>,
       R"({"gift_code":"g","max_claims":1,"claimed":0,"ttl_days":300,"created_at":"","expires_at":""})",
       "error: invalid value: integer `300`, expected u8"},
      {"u32 refuses 2^32", value<GiftView>,
       R"({"gift_code":"g","max_claims":4294967296,"claimed":0,"ttl_days":1,"created_at":"","expires_at":""})",
       "error: invalid value: integer `4294967296`, expected u32"},
      {"size refuses a negative count", value<StrategiesImported>,
       R"({"total":1,"inserted":-1,"existing":0,"items":[]})", "error: invalid value: integer `-1`, expected usize"},
      {"size refuses an integral float", value<StrategiesImported>,
       R"({"total":2.0,"inserted":1,"existing":0,"items":[]})",
       "error: invalid type: floating point `2.0`, expected usize"},
      {"size mining_runs refuses a fraction", value<RouteDeleted>,
       R"({"route_code":"R","deleted":true,"dry_run":false,"mining_runs":1.5,"failed_mining_runs":[],"orphaned_factors":0})",
       "error: invalid type: floating point `1.5`, expected usize"},
      {"size symbol_count refuses -1", value<PortfolioList>,
       R"({"items":[{"code":"p","status":"s","base_market":"m","base_freq":"f","symbol_count":-1,"strategy_count":1}]})",
       "error: invalid value: integer `-1`, expected usize"},
      {"monthly values keep their holes", value<MonthlyRow>, R"({"year":2024,"values":[0.01,null,-0.02,3]})",
       R"({"year":2024,"values":[0.01,null,-0.02,3.0]})"},
      {"monthly values: missing is empty", value<MonthlyRow>, R"({"year":2024})", R"({"year":2024,"values":[]})"},
      {"monthly values refuse text", value<MonthlyRow>, R"({"year":2024,"values":["x"]})",
       R"(error: invalid type: string "x", expected f64)"},
      {"nav refuses a null element", value<NavSeries>, R"({"nav":[1,null]})",
       "error: invalid type: null, expected f64"},
      {"nav integers print as floats", value<NavSeries>, R"({"nav":[1,2]})",
       R"({"dates":[],"nav":[1.0,2.0],"drawdown":[],"cum_return":[]})"},
      {"a text member refuses a number", value<MiningFunnelStage>,
       R"({"eliminated":1,"remaining":2,"stage":"s","step":2})", "error: invalid type: integer `2`, expected a string"},
  });
}

// How repeated keys are handled depends on the path. Text reading refuses a repeated declared key
// with duplicate field and a position. Value reading keeps the last value, so code a followed by
// code b prints b. TagUpdated skips keys it does not declare, and matching is case-sensitive: Tag
// is dropped while tag is read. Value reading reports the failure at the smallest faulty key. code
// sorts before passed, so the integer 5 in code is reported rather than the text in passed;
// likewise in GiftView, created_at sorts before max_claims.
TEST(ModelReading, KeysTimestampsAndOrderOfFailures) {
  // A boolean member refuses the text true. Plain date members such as calDate are not timestamps:
  // a zoned date-time there prints unchanged, with no shift to +08:00. A timestamp member holding
  // text that is not a date-time, such as yesterday, also prints unchanged. A bare list reads from
  // an array, printing [] for []. It refuses an object with invalid type: map, expected a
  // sequence, followed by a position, because it goes through text reading.
  run({
      {"text reading refuses a repeated declared key", text<RunProgress>,
       R"({"fcRunId":"a","fcRunId":"b","status":"s"})",
       "error: duplicate field `fcRunId` at <position>"},
      {"envelope data keeps the last of a repeated key", value<TagUpdated>, R"({"code":"a","code":"b","tag":"t"})",
       R"({"code":"b","tag":"t"})"},
      {"undeclared keys are skipped and not printed", value<TagUpdated>, R"({"code":"a","Tag":"x","tag":"t"})",
       R"({"code":"a","tag":"t"})"},
      {"value reading reports the smallest faulty key", value<ExperimentStrategyItem>,
       R"({"passed":"x","factor_count":1,"code":5})", "error: invalid type: integer `5`, expected a string"},
      {"value reading: created_at sorts before max_claims", value<GiftView>,
       R"({"gift_code":"g","max_claims":"x","claimed":0,"ttl_days":1,"created_at":1,"expires_at":""})",
       "error: invalid type: integer `1`, expected a string"},
      {"a boolean member refuses the text true", value<StrategyImportItem>,
       R"({"strategy_code":"s","inserted":"true","lifecycle":"l","toml_sha256":"h"})",
       R"(error: invalid type: string "true", expected a boolean)"},
      {"a plain date text is never normalised", text<CalendarDay>,
       R"({"exchange":"SSE","calDate":"2024-01-01T00:00:00Z","isOpen":true,"pretradeDate":"2023-12-29"})",
       R"({"exchange":"SSE","calDate":"2024-01-01T00:00:00Z","isOpen":true,"pretradeDate":"2023-12-29"})"},
      {"a timestamp that is no date-time prints unchanged", value<FactorSummary>,
       R"({"total_routes":0,"total_factors":0,"deleted_factors":0,"total_evaluations":0,"generated_at":"yesterday"})",
       R"({"total_routes":0,"total_factors":0,"deleted_factors":0,"total_evaluations":0,"engine_distribution":[],"route_distribution":[],"tag_distribution":[],"generated_at":"yesterday"})"},
      {"a bare list: empty array", text<std::vector<Market>>, "[]", "[]"},
      {"a bare list: an object is refused", text<std::vector<RunProgress>>, "{}",
       "error: invalid type: map, expected a sequence at <position>"},
  });
}

}  // namespace
