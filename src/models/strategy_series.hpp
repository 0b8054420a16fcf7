/*
 * Plain record types for a strategy's research data, each paired with a BRX_RECORD macro call that
 * binds its fields to JSON keys spelled like the fields. Segments and positions arrive wrapped in
 * an `items` list. Periodic returns and parts of the recent evaluation stay as json::ValueText.
 * StrategySegment alone uses BRX_RECORD_WITH_OTHERS, so its unlisted keys land in `others`.
 * StrategiesImported sums up one import run, with one StrategyImportItem per strategy.
 */
#pragma once
// A strategy's performance by segment, periodic returns, positions and recent
// evaluation, and the outcome of registering definitions (research envelope data).
#include "json/value_text.hpp"
#include "records/record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brx::models {

using records::OtherKeysMap;

// One time segment; its metrics, whatever their names, ride along in `others`.
struct StrategySegment {
  // sdt and edt are kept as plain strings; nothing in this type parses, checks or orders them.
  std::string edt;
  bool is_live = false;
  std::string sdt;
  std::string segment_name;
  OtherKeysMap others;
};
BRX_RECORD_WITH_OTHERS(StrategySegment, others,
                       req("edt", &StrategySegment::edt),
                       req("is_live", &StrategySegment::is_live),
                       req("sdt", &StrategySegment::sdt),
                       req("segment_name", &StrategySegment::segment_name))

struct StrategySegments {
  std::vector<StrategySegment> items;
};
BRX_RECORD(StrategySegments, def("items", &StrategySegments::items))

struct StrategyPeriodic {
  // Both tables stay json::ValueText, so this type imposes no fixed fields on them.
  json::ValueText monthly;
  json::ValueText yearly;
};
BRX_RECORD(StrategyPeriodic, def("monthly", &StrategyPeriodic::monthly), def("yearly", &StrategyPeriodic::yearly))

struct StrategyPosition {
  std::string dt;  // a plain date
  std::string symbol;
  double weight = 0.0;
};
BRX_RECORD(StrategyPosition,
           req("dt", &StrategyPosition::dt),
           req("symbol", &StrategyPosition::symbol),
           req("weight", &StrategyPosition::weight))

struct StrategyPositions {
  // Positions from every date share one flat list; each entry carries its own dt rather than being
  // grouped by date.
  std::vector<StrategyPosition> items;
};
BRX_RECORD(StrategyPositions, def("items", &StrategyPositions::items))

struct StrategyRecentEval {
  // Of the seven members only is_good is a plain value with a `req` key; every other one is
  // std::optional and listed with `opt` and may_leave_out.
  std::optional<json::ValueText> history;
  std::optional<bool> history_ok;
  bool is_good = false;
  std::optional<json::ValueText> params;
  std::optional<std::string> reason;
  std::optional<json::ValueText> recent;
  std::optional<bool> recent_ok;
};
BRX_RECORD(StrategyRecentEval,
           opt("history", &StrategyRecentEval::history, may_leave_out),
           opt("history_ok", &StrategyRecentEval::history_ok, may_leave_out),
           req("is_good", &StrategyRecentEval::is_good),
           opt("params", &StrategyRecentEval::params, may_leave_out),
           opt("reason", &StrategyRecentEval::reason, may_leave_out),
           opt("recent", &StrategyRecentEval::recent, may_leave_out),
           opt("recent_ok", &StrategyRecentEval::recent_ok, may_leave_out))

struct StrategyImportItem {
  std::string strategy_code;
  bool inserted = false;  // false when the strategy was already there
  std::string lifecycle;
  std::string toml_sha256;
};
BRX_RECORD(StrategyImportItem,
           req("strategy_code", &StrategyImportItem::strategy_code),
           req("inserted", &StrategyImportItem::inserted),
           req("lifecycle", &StrategyImportItem::lifecycle),
           req("toml_sha256", &StrategyImportItem::toml_sha256))

struct StrategiesImported {
  // The three counts are stored as given; nothing here ties them to each other or to items.size().
  std::uint64_t total = 0;
  std::uint64_t inserted = 0;
  std::uint64_t existing = 0;
  std::vector<StrategyImportItem> items;
};
BRX_RECORD(StrategiesImported,
           req("total", &StrategiesImported::total, as_usize),
           req("inserted", &StrategiesImported::inserted, as_usize),
           req("existing", &StrategiesImported::existing, as_usize),
           req("items", &StrategiesImported::items))

}  // namespace brx::models
