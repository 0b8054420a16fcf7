/*
 * Declares the records for portfolio answers: the list, one portfolio's detail and the
 * acknowledgement of a creation. List items can be placeholders of unfinished creations, so their
 * generated figures and job fields are opt members that may be left out. PortfolioDetail nests
 * PortfolioMeta, CompareSeries, NavSeries and Positions, whose own tables then decide what those
 * blocks must contain. Metrics, verdict, compare curves and position weights stay json::ValueText,
 * so their inner shape is not fixed here.
 */
#pragma once
// Portfolios: the list (placeholders of running or failed creations included),
// one portfolio's detail, and the acknowledgement of a creation (research
// envelope data).
#include "json/value_text.hpp"
#include "records/record.hpp"
#include "records/timestamp.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brx::models {

using records::Timestamp;

struct PortfolioListItem {
  std::string code;
  std::string description;
  std::string status;  // "生成中" / "生成失败" for a placeholder
  std::string base_market;
  std::string base_freq;
  // Both counts are marked as_usize in the table and held as unsigned 64-bit values.
  std::uint64_t symbol_count = 0;
  std::uint64_t strategy_count = 0;
  // sdt and edt are def here, so a placeholder row may lack its dates; PortfolioMeta instead marks
  // both req.
  std::string sdt;
  std::string edt;
  std::optional<double> annual_return;  // the four figures are null until generated
  std::optional<double> sharpe;
  std::optional<double> max_drawdown;
  std::optional<double> abs_return;
  std::optional<std::string> job_status;  // absent once the portfolio is generated
  std::optional<std::string> job_error;
};
// description, sdt and edt are def, the two counts req with as_usize, and the six optional figures
// and job fields carry may_leave_out but not omit_when_absent.
BRX_RECORD(PortfolioListItem,
           req("code", &PortfolioListItem::code),
           def("description", &PortfolioListItem::description),
           req("status", &PortfolioListItem::status),
           req("base_market", &PortfolioListItem::base_market),
           req("base_freq", &PortfolioListItem::base_freq),
           req("symbol_count", &PortfolioListItem::symbol_count, as_usize),
           req("strategy_count", &PortfolioListItem::strategy_count, as_usize),
           def("sdt", &PortfolioListItem::sdt),
           def("edt", &PortfolioListItem::edt),
           opt("annual_return", &PortfolioListItem::annual_return, may_leave_out),
           opt("sharpe", &PortfolioListItem::sharpe, may_leave_out),
           opt("max_drawdown", &PortfolioListItem::max_drawdown, may_leave_out),
           opt("abs_return", &PortfolioListItem::abs_return, may_leave_out),
           opt("job_status", &PortfolioListItem::job_status, may_leave_out),
           opt("job_error", &PortfolioListItem::job_error, may_leave_out))

struct PortfolioList {
  std::vector<PortfolioListItem> items;
};
BRX_RECORD(PortfolioList, def("items", &PortfolioList::items))

struct PortfolioMeta {
  std::string code;
  std::string description;
  std::string status;
  std::string base_market;
  std::string base_freq;
  std::string price_field;
  std::string rebalance_method;
  std::int64_t lookback_days = 0;
  std::string config_hash;
  // config_hash and generated_at are def in the table, so a meta block may lack them; every other
  // member except description is req.
  Timestamp generated_at;
  // A double, while digits and lookback_days are signed 64-bit integers.
  double fee_bp = 0.0;
  std::int64_t digits = 0;
  std::uint64_t symbol_count = 0;
  std::string sdt;
  std::string edt;
};
BRX_RECORD(PortfolioMeta,
           req("code", &PortfolioMeta::code),
           def("description", &PortfolioMeta::description),
           req("status", &PortfolioMeta::status),
           req("base_market", &PortfolioMeta::base_market),
           req("base_freq", &PortfolioMeta::base_freq),
           req("price_field", &PortfolioMeta::price_field),
           req("rebalance_method", &PortfolioMeta::rebalance_method),
           req("lookback_days", &PortfolioMeta::lookback_days),
           def("config_hash", &PortfolioMeta::config_hash),
           def("generated_at", &PortfolioMeta::generated_at),
           req("fee_bp", &PortfolioMeta::fee_bp),
           req("digits", &PortfolioMeta::digits),
           req("symbol_count", &PortfolioMeta::symbol_count, as_usize),
           req("sdt", &PortfolioMeta::sdt),
           req("edt", &PortfolioMeta::edt))

struct PortfolioStrategy {
  std::string strategy_id;  // the strategy code
  double weight = 0.0;
};
BRX_RECORD(PortfolioStrategy,
           req("strategy_id", &PortfolioStrategy::strategy_id),
           req("weight", &PortfolioStrategy::weight))

struct TargetWeight {
  std::string symbol;
  double weight = 0.0;
};
BRX_RECORD(TargetWeight, req("symbol", &TargetWeight::symbol), req("weight", &TargetWeight::weight))

struct CompareSeries {
  std::vector<std::string> dates;
  json::ValueText series;  // curves keyed by leg name
};
// Both members are def, so a compare block may be empty, yet PortfolioDetail marks compare itself
// req.
BRX_RECORD(CompareSeries, def("dates", &CompareSeries::dates), def("series", &CompareSeries::series))

struct NavSeries {
  std::vector<std::string> dates;
  // nav, drawdown and cum_return are def and read independently of dates; nothing here checks that
  // the four lists have equal lengths.
  std::vector<double> nav;
  std::vector<double> drawdown;
  std::vector<double> cum_return;
};
BRX_RECORD(NavSeries,
           def("dates", &NavSeries::dates),
           def("nav", &NavSeries::nav),
           def("drawdown", &NavSeries::drawdown),
           def("cum_return", &NavSeries::cum_return))

struct MonthlyRow {
  std::int64_t year = 0;
  std::vector<std::optional<double>> values;  // a month without a value stays null
};
// year is req; values is def and keeps each element's null, so positions in the list are not
// shifted.
BRX_RECORD(MonthlyRow, req("year", &MonthlyRow::year), def("values", &MonthlyRow::values))

struct SymbolReturn {
  std::string symbol;
  double ret = 0.0;
};
BRX_RECORD(SymbolReturn, req("symbol", &SymbolReturn::symbol), req("ret", &SymbolReturn::ret))

struct DrawdownRow {
  std::string start;
  std::string end;
  std::optional<std::string> recover;
  double depth = 0.0;
  std::int64_t drawdown_days = 0;
  // recover, recover_days and new_high_gap may be left out of a row, while depth and drawdown_days
  // are req and start and end are def.
  std::optional<std::int64_t> recover_days;
  std::optional<std::int64_t> new_high_gap;
};
BRX_RECORD(DrawdownRow,
           def("start", &DrawdownRow::start),
           def("end", &DrawdownRow::end),
           opt("recover", &DrawdownRow::recover, may_leave_out),
           req("depth", &DrawdownRow::depth),
           req("drawdown_days", &DrawdownRow::drawdown_days),
           opt("recover_days", &DrawdownRow::recover_days, may_leave_out),
           opt("new_high_gap", &DrawdownRow::new_high_gap, may_leave_out))

struct Positions {
  std::vector<std::string> dates;
  std::vector<std::string> symbols;
  json::ValueText weights;  // each symbol's daily weights, aligned with `dates`
};
BRX_RECORD(Positions,
           def("dates", &Positions::dates),
           def("symbols", &Positions::symbols),
           def("weights", &Positions::weights))

struct PortfolioDetail {
  // Nested and req, read through PortfolioMeta's table.
  PortfolioMeta meta;
  std::vector<PortfolioStrategy> strategies;
  std::vector<std::string> rebalance_dates;
  std::vector<TargetWeight> latest_weights;
  Timestamp latest_weights_at;
  // metrics and compare_metrics are def ValueText blocks with no table of their own.
  json::ValueText metrics;
  json::ValueText compare_metrics;
  CompareSeries compare;
  NavSeries nav;
  std::vector<MonthlyRow> monthly;
  std::vector<SymbolReturn> symbol_returns;
  std::vector<DrawdownRow> drawdowns;
  json::ValueText verdict;
  Positions positions;
  bool has_report = false;
};
// Only meta, compare, nav and positions are req; every other member, has_report and
// latest_weights_at included, is def.
BRX_RECORD(PortfolioDetail,
           req("meta", &PortfolioDetail::meta),
           def("strategies", &PortfolioDetail::strategies),
           def("rebalance_dates", &PortfolioDetail::rebalance_dates),
           def("latest_weights", &PortfolioDetail::latest_weights),
           def("latest_weights_at", &PortfolioDetail::latest_weights_at),
           def("metrics", &PortfolioDetail::metrics),
           def("compare_metrics", &PortfolioDetail::compare_metrics),
           req("compare", &PortfolioDetail::compare),
           req("nav", &PortfolioDetail::nav),
           def("monthly", &PortfolioDetail::monthly),
           def("symbol_returns", &PortfolioDetail::symbol_returns),
           def("drawdowns", &PortfolioDetail::drawdowns),
           def("verdict", &PortfolioDetail::verdict),
           req("positions", &PortfolioDetail::positions),
           def("has_report", &PortfolioDetail::has_report))

struct CreatePortfolioAck {
  // Both members are req, so a creation acknowledgement must name the code and status.
  std::string portfolio_code;
  std::string status;  // "pending" when the job was accepted
};
BRX_RECORD(CreatePortfolioAck,
           req("portfolio_code", &CreatePortfolioAck::portfolio_code),
           req("status", &CreatePortfolioAck::status))

}  // namespace brx::models
