/*
 * Declares the records for market, symbol, calendar, route and run answers, each with a BRX_RECORD
 * table whose key strings keep the platform's camelCase spelling. Page is a template, so every
 * paged list shares one shape and one table. The run records differ in strictness. TriggerAck and
 * RunProgress mark their extras omit_when_absent, so unsent keys stay out of the output.
 * RunSummary instead requires most of its members and keeps plain opt for the rest.
 */
#pragma once
// Bare answers of the market endpoints and of the route, mining-run and
// exploration-run endpoints: read from the whole body, printed as the result.
#include "json/value.hpp"
#include "records/record.hpp"
#include "records/timestamp.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brx::models {

using records::Timestamp;

struct Market {
  std::string market;
  // Unsigned 64-bit, so a count above the 32-bit range used by Page still fits.
  std::uint64_t count = 0;
};
BRX_RECORD(Market, req("market", &Market::market), req("count", &Market::count))

struct Symbol {
  std::uint64_t id = 0;
  std::string name;
  std::string symbol;
  std::string market;
  // The key is spelled updateAt, matching the body, and is required.
  Timestamp updateAt;
};
BRX_RECORD(Symbol,
           req("id", &Symbol::id),
           req("name", &Symbol::name),
           req("symbol", &Symbol::symbol),
           req("market", &Symbol::market),
           req("updateAt", &Symbol::updateAt))

// One page of a paged list; the same shape whatever the items are.
template <class Item>
struct Page {
  // page and size are unsigned 32-bit while total is unsigned 64-bit; MiningFactorList in
  // mining.hpp uses signed 64-bit fields and page_size instead, so it cannot reuse this template.
  std::uint32_t page = 0;
  std::uint32_t size = 0;
  std::uint64_t total = 0;
  // items is req here, not def as in the envelope lists, so a page body must carry the key.
  std::vector<Item> items;
};
// The table is a template too, so each Page<Item> instantiation gets its table from this one
// declaration.
template <class Item>
BRX_RECORD(Page<Item>,
           req("page", &Page<Item>::page),
           req("size", &Page<Item>::size),
           req("total", &Page<Item>::total),
           req("items", &Page<Item>::items))

struct CalendarDay {
  std::string exchange;
  std::string calDate;  // a plain date, never normalised
  bool isOpen = false;
  // Like calDate, a plain string read as sent.
  std::string pretradeDate;
};
BRX_RECORD(CalendarDay,
           req("exchange", &CalendarDay::exchange),
           req("calDate", &CalendarDay::calDate),
           req("isOpen", &CalendarDay::isOpen),
           req("pretradeDate", &CalendarDay::pretradeDate))

struct AdoptedRoute {
  std::string routeCode;
  std::string name;
};
BRX_RECORD(AdoptedRoute, req("routeCode", &AdoptedRoute::routeCode), req("name", &AdoptedRoute::name))

struct RouteCreated {
  std::string routeCode;
};
BRX_RECORD(RouteCreated, req("routeCode", &RouteCreated::routeCode))

struct TriggerAck {
  std::string fcRunId;
  std::string status;
  std::optional<std::string> routeCode;  // exploration starts need not send it
};
// With omit_when_absent, an acknowledgement without routeCode prints no routeCode key at all.
BRX_RECORD(TriggerAck,
           req("fcRunId", &TriggerAck::fcRunId),
           req("status", &TriggerAck::status),
           opt("routeCode", &TriggerAck::routeCode, omit_when_absent))

// Live progress of one run; only what the platform sent is printed.
struct RunProgress {
  std::string fcRunId;
  std::string status;
  std::optional<std::string> problemCode;
  std::optional<std::string> routeCode;
  std::optional<std::string> statusText;
  // done and ok can each be absent, true or false; an absent one is not printed, so it never shows
  // as false.
  std::optional<bool> done;
  std::optional<bool> ok;
  std::optional<json::Number> percent;  // 42, 42.5 and 42.0 each print as received
  std::optional<std::string> step;
  std::optional<std::string> message;
  std::optional<std::string> errorCode;
  std::optional<std::string> errorMessage;
  std::optional<std::string> resultPath;
  std::optional<Timestamp> createdAt;
  std::optional<Timestamp> finishedAt;
};
// Only fcRunId and status are req; every other key carries omit_when_absent.
BRX_RECORD(RunProgress,
           req("fcRunId", &RunProgress::fcRunId),
           req("status", &RunProgress::status),
           opt("problemCode", &RunProgress::problemCode, omit_when_absent),
           opt("routeCode", &RunProgress::routeCode, omit_when_absent),
           opt("statusText", &RunProgress::statusText, omit_when_absent),
           opt("done", &RunProgress::done, omit_when_absent),
           opt("ok", &RunProgress::ok, omit_when_absent),
           opt("percent", &RunProgress::percent, omit_when_absent),
           opt("step", &RunProgress::step, omit_when_absent),
           opt("message", &RunProgress::message, omit_when_absent),
           opt("errorCode", &RunProgress::errorCode, omit_when_absent),
           opt("errorMessage", &RunProgress::errorMessage, omit_when_absent),
           opt("resultPath", &RunProgress::resultPath, omit_when_absent),
           opt("createdAt", &RunProgress::createdAt, omit_when_absent),
           opt("finishedAt", &RunProgress::finishedAt, omit_when_absent))

struct RunSummary {
  std::string fcRunId;
  std::string routeCode;
  std::string status;
  // Unlike RunProgress, routeCode, statusText, done, ok and createdAt are all req here.
  std::string statusText;
  bool done = false;
  bool ok = false;
  std::optional<std::string> errorCode;
  std::optional<std::string> errorMessage;
  std::optional<std::string> resultPath;
  Timestamp createdAt;
  std::optional<Timestamp> finishedAt;
};
// The four opt members lack omit_when_absent, so, by the rule noted on MiningRoute, a missing
// errorCode, errorMessage, resultPath or finishedAt prints as null instead of vanishing.
BRX_RECORD(RunSummary,
           req("fcRunId", &RunSummary::fcRunId),
           req("routeCode", &RunSummary::routeCode),
           req("status", &RunSummary::status),
           req("statusText", &RunSummary::statusText),
           req("done", &RunSummary::done),
           req("ok", &RunSummary::ok),
           opt("errorCode", &RunSummary::errorCode),
           opt("errorMessage", &RunSummary::errorMessage),
           opt("resultPath", &RunSummary::resultPath),
           req("createdAt", &RunSummary::createdAt),
           opt("finishedAt", &RunSummary::finishedAt))

}  // namespace brx::models
