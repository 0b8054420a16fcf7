/*
 * Declares the records for experiment lists, experiment detail, an experiment's strategies, the
 * review matrix, the deletion answers and promotions. Each struct is paired with a BRX_RECORD or
 * BRX_RECORD_WITH_OTHERS list that names its JSON keys. Each list repeats the struct's members in
 * the same order and marks each one req, opt or def, and some opt entries add may_leave_out. Parts
 * of open shape, such as errors, metrics, verdicts, model configurations and the realtime and
 * error details of a promotion, are held as json::ValueText, a compact sorted text rather than a
 * tree. ReviewMatrixItem keeps every key beyond its four named ones in an OtherKeysMap.
 */
#pragma once
// Exploration experiments, their candidate strategies and review matrix, and
// promotions of a candidate into the live library (research envelope data).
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

// Keys are declared in ascending byte order, so `pass_rate` precedes `passed`.
struct ExperimentListItem {
  // One of the optional entries marked may_leave_out, like description, errors, n_backtests,
  // n_strategies, problem_type, route, status and total_elapsed.
  std::optional<std::string> dataset;
  std::optional<std::string> description;
  std::optional<double> elapsed_s;
  // An empty optional and a ValueText whose is_null() is true are different states, so a caller
  // checking for absence has to look at both.
  std::optional<json::ValueText> errors;
  std::optional<std::int64_t> failed;
  std::optional<std::string> freq;
  // One of only three req entries here, with strategy_count and symbols_count; every other member
  // is optional.
  std::string id;
  std::optional<std::int64_t> n_backtests;
  std::optional<std::int64_t> n_strategies;
  // At the fifth byte, '_' (0x5F) sorts before 'e' (0x65), so "pass_rate" comes before "passed" in
  // byte order.
  std::optional<double> pass_rate;
  std::optional<std::int64_t> passed;  // a count
  std::optional<std::string> problem_code;
  std::optional<std::string> problem_name;
  std::optional<std::string> problem_type;
  std::optional<std::string> route;
  // A parsed Timestamp, unlike the plain strings used for the dates of segments and strategies.
  std::optional<Timestamp> run_at;
  std::optional<std::int64_t> scanned;
  std::optional<std::int64_t> skipped;
  std::optional<std::string> status;
  // Plain integers with zero defaults rather than optionals, which matches their req entries.
  std::int64_t strategy_count = 0;
  std::int64_t symbols_count = 0;
  std::optional<double> total_elapsed;
};
// The opt entries without may_leave_out are elapsed_s, failed, freq, pass_rate, passed,
// problem_code, problem_name, run_at, scanned and skipped. The entries follow the struct's order,
// which here is ascending byte order.
BRX_RECORD(ExperimentListItem,
           opt("dataset", &ExperimentListItem::dataset, may_leave_out),
           opt("description", &ExperimentListItem::description, may_leave_out),
           opt("elapsed_s", &ExperimentListItem::elapsed_s),
           opt("errors", &ExperimentListItem::errors, may_leave_out),
           opt("failed", &ExperimentListItem::failed),
           opt("freq", &ExperimentListItem::freq),
           req("id", &ExperimentListItem::id),
           opt("n_backtests", &ExperimentListItem::n_backtests, may_leave_out),
           opt("n_strategies", &ExperimentListItem::n_strategies, may_leave_out),
           opt("pass_rate", &ExperimentListItem::pass_rate),
           opt("passed", &ExperimentListItem::passed),
           opt("problem_code", &ExperimentListItem::problem_code),
           opt("problem_name", &ExperimentListItem::problem_name),
           opt("problem_type", &ExperimentListItem::problem_type, may_leave_out),
           opt("route", &ExperimentListItem::route, may_leave_out),
           opt("run_at", &ExperimentListItem::run_at),
           opt("scanned", &ExperimentListItem::scanned),
           opt("skipped", &ExperimentListItem::skipped),
           opt("status", &ExperimentListItem::status, may_leave_out),
           req("strategy_count", &ExperimentListItem::strategy_count),
           req("symbols_count", &ExperimentListItem::symbols_count),
           opt("total_elapsed", &ExperimentListItem::total_elapsed, may_leave_out))

struct ExperimentList {
  // items is a def entry and total a req one; total is read from its own key and is not computed
  // from items.size().
  std::vector<ExperimentListItem> items;
  std::int64_t total = 0;
};
BRX_RECORD(ExperimentList, def("items", &ExperimentList::items), req("total", &ExperimentList::total))

// Every member optional: an array of any length up to three reads.
struct ExperimentTimeSegment {
  // All three members are plain strings; no date parsing happens for them, unlike run_at, which is
  // a Timestamp.
  std::optional<std::string> edt;
  std::optional<std::string> name;
  std::optional<std::string> sdt;
};
BRX_RECORD(ExperimentTimeSegment,
           opt("edt", &ExperimentTimeSegment::edt, may_leave_out),
           opt("name", &ExperimentTimeSegment::name, may_leave_out),
           opt("sdt", &ExperimentTimeSegment::sdt, may_leave_out))

// Not alphabetical: `description` precedes `dataset`, `passed` precedes `pass_rate`.
// Every member optional: an array of any length up to 22 reads.
struct ExperimentOverview {
  // Compared with ExperimentListItem, this record adds model_configs_used, review_fn, symbols and
  // time_segments, and it has no id, route, strategy_count or symbols_count.
  std::optional<std::string> description;
  std::optional<std::string> dataset;
  std::optional<double> elapsed_s;
  std::optional<json::ValueText> errors;
  std::optional<std::int64_t> failed;
  std::optional<std::string> freq;
  // Held as text, like errors, so its inner shape is not checked by this record.
  std::optional<json::ValueText> model_configs_used;
  std::optional<std::int64_t> n_backtests;
  std::optional<std::int64_t> n_strategies;
  std::optional<std::int64_t> passed;
  std::optional<double> pass_rate;
  std::optional<std::string> problem_code;
  std::optional<std::string> problem_name;
  std::optional<std::string> problem_type;
  std::optional<std::string> review_fn;
  std::optional<Timestamp> run_at;
  std::optional<std::int64_t> scanned;
  std::optional<std::int64_t> skipped;
  std::optional<std::string> status;
  // An empty optional and an optional holding an empty vector are distinct states.
  std::optional<std::vector<std::string>> symbols;
  // Each segment is read as an ExperimentTimeSegment, whose three members are all optional.
  std::optional<std::vector<ExperimentTimeSegment>> time_segments;
  std::optional<double> total_elapsed;
};
// Every entry here is opt with may_leave_out, and the entries are listed in the struct's order
// rather than in byte order.
BRX_RECORD(ExperimentOverview,
           opt("description", &ExperimentOverview::description, may_leave_out),
           opt("dataset", &ExperimentOverview::dataset, may_leave_out),
           opt("elapsed_s", &ExperimentOverview::elapsed_s, may_leave_out),
           opt("errors", &ExperimentOverview::errors, may_leave_out),
           opt("failed", &ExperimentOverview::failed, may_leave_out),
           opt("freq", &ExperimentOverview::freq, may_leave_out),
           opt("model_configs_used", &ExperimentOverview::model_configs_used, may_leave_out),
           opt("n_backtests", &ExperimentOverview::n_backtests, may_leave_out),
           opt("n_strategies", &ExperimentOverview::n_strategies, may_leave_out),
           opt("passed", &ExperimentOverview::passed, may_leave_out),
           opt("pass_rate", &ExperimentOverview::pass_rate, may_leave_out),
           opt("problem_code", &ExperimentOverview::problem_code, may_leave_out),
           opt("problem_name", &ExperimentOverview::problem_name, may_leave_out),
           opt("problem_type", &ExperimentOverview::problem_type, may_leave_out),
           opt("review_fn", &ExperimentOverview::review_fn, may_leave_out),
           opt("run_at", &ExperimentOverview::run_at, may_leave_out),
           opt("scanned", &ExperimentOverview::scanned, may_leave_out),
           opt("skipped", &ExperimentOverview::skipped, may_leave_out),
           opt("status", &ExperimentOverview::status, may_leave_out),
           opt("symbols", &ExperimentOverview::symbols, may_leave_out),
           opt("time_segments", &ExperimentOverview::time_segments, may_leave_out),
           opt("total_elapsed", &ExperimentOverview::total_elapsed, may_leave_out))

struct ExperimentDetail {
  // The single member is a req entry, while every one of the 22 members inside it is optional.
  ExperimentOverview overview;
};
BRX_RECORD(ExperimentDetail, req("overview", &ExperimentDetail::overview))

struct ExperimentStrategyItem {
  // The req entries are code, factor_count and passed; metrics is def and the rest are opt.
  std::string code;
  std::optional<std::string> end_date;
  std::int64_t factor_count = 0;
  // Unlike verdict, this member is not optional, so is_null() is the only way to detect absence.
  json::ValueText metrics;  // null when missing
  std::optional<std::string> model;
  // A bool here, whereas ExperimentListItem::passed is an integer.
  bool passed = false;
  std::optional<std::string> route;
  std::optional<std::string> start_date;
  std::optional<std::int64_t> symbol_count;
  // Optional text, so both the empty optional and a null text can stand for an absent verdict.
  std::optional<json::ValueText> verdict;
  std::optional<std::string> weight_type;
};
BRX_RECORD(ExperimentStrategyItem,
           req("code", &ExperimentStrategyItem::code),
           opt("end_date", &ExperimentStrategyItem::end_date, may_leave_out),
           req("factor_count", &ExperimentStrategyItem::factor_count),
           def("metrics", &ExperimentStrategyItem::metrics),
           opt("model", &ExperimentStrategyItem::model),
           req("passed", &ExperimentStrategyItem::passed),
           opt("route", &ExperimentStrategyItem::route),
           opt("start_date", &ExperimentStrategyItem::start_date, may_leave_out),
           opt("symbol_count", &ExperimentStrategyItem::symbol_count, may_leave_out),
           opt("verdict", &ExperimentStrategyItem::verdict, may_leave_out),
           opt("weight_type", &ExperimentStrategyItem::weight_type, may_leave_out))

struct ExperimentStrategies {
  // Same shape as ExperimentList: a def list of items and a req total read from its own key.
  std::vector<ExperimentStrategyItem> items;
  std::int64_t total = 0;
};
BRX_RECORD(ExperimentStrategies,
           def("items", &ExperimentStrategies::items),
           req("total", &ExperimentStrategies::total))

// One candidate in one segment; its metrics, whatever their names, ride along
// in `others` and print after the four named members.
struct ReviewMatrixItem {
  // Only these four members are listed as req keys; others is passed to the macro as its second
  // argument and not listed with a key.
  std::string edt;
  std::string sdt;
  std::string segment_name;
  std::string strategy;
  // Holds the remaining keys and their values, which print after the four named members.
  OtherKeysMap others;
};
BRX_RECORD_WITH_OTHERS(ReviewMatrixItem, others,
                       req("edt", &ReviewMatrixItem::edt),
                       req("sdt", &ReviewMatrixItem::sdt),
                       req("segment_name", &ReviewMatrixItem::segment_name),
                       req("strategy", &ReviewMatrixItem::strategy))

struct ReviewMatrix {
  // Both members are def entries, so neither key is required.
  std::vector<ReviewMatrixItem> items;
  // Plain strings; nothing here ties them to the segment_name of the items.
  std::vector<std::string> segments;
};
BRX_RECORD(ReviewMatrix, def("items", &ReviewMatrix::items), def("segments", &ReviewMatrix::segments))

struct StrategyDeleted {
  // All three members are req entries, listed in the struct's order, where deleted comes last.
  std::string experiment_id;
  std::string strategy_code;
  bool deleted = false;
};
BRX_RECORD(StrategyDeleted,
           req("experiment_id", &StrategyDeleted::experiment_id),
           req("strategy_code", &StrategyDeleted::strategy_code),
           req("deleted", &StrategyDeleted::deleted))

struct RunDeleted {
  // Same as StrategyDeleted without a strategy code; both members are req.
  std::string experiment_id;
  bool deleted = false;
};
BRX_RECORD(RunDeleted, req("experiment_id", &RunDeleted::experiment_id), req("deleted", &RunDeleted::deleted))

struct Promotion {
  // The members are not in byte order: promotion_id comes first and the two timestamps come last.
  std::string promotion_id;
  // One of three opt entries marked may_leave_out, with realtime and error.
  std::optional<std::string> experiment_id;
  std::string strategy_code;
  std::string status;
  // status and phase are separate req strings; no relation between them is enforced here.
  std::string phase;
  bool registered = false;
  // The only opt entry in Promotion without may_leave_out.
  std::optional<std::string> lifecycle;
  // Optional text, like error, so both the empty optional and a null text are possible.
  std::optional<json::ValueText> realtime;
  std::optional<json::ValueText> error;
  // created_at and updated_at are req Timestamps, giving Promotion seven req entries in all.
  Timestamp created_at;
  Timestamp updated_at;
};
BRX_RECORD(Promotion,
           req("promotion_id", &Promotion::promotion_id),
           opt("experiment_id", &Promotion::experiment_id, may_leave_out),
           req("strategy_code", &Promotion::strategy_code),
           req("status", &Promotion::status),
           req("phase", &Promotion::phase),
           req("registered", &Promotion::registered),
           opt("lifecycle", &Promotion::lifecycle),
           opt("realtime", &Promotion::realtime, may_leave_out),
           opt("error", &Promotion::error, may_leave_out),
           req("created_at", &Promotion::created_at),
           req("updated_at", &Promotion::updated_at))

}  // namespace brx::models
