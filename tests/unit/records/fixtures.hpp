/*
 * Declares small test records with BRX_RECORD, binding each member to its key through req, opt or
 * def, with flags such as omit_when_absent, may_leave_out and as_usize. Probe holds nearly every
 * member kind, so reading tests can check ranges, defaults and printing in one record. Segment
 * keeps undeclared keys through BRX_RECORD_WITH_OTHERS.
 */
#pragma once
// Small records that exercise every presence kind and flag of the machinery.
#include "json/value.hpp"
#include "records/record.hpp"
#include "records/timestamp.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brx::testrec {

struct TriggerAck {
  std::string fcRunId;
  std::string status;
  std::optional<std::string> routeCode;
};
BRX_RECORD(TriggerAck, req("fcRunId", &TriggerAck::fcRunId), req("status", &TriggerAck::status),
           opt("routeCode", &TriggerAck::routeCode))

struct RouteCreated {
  std::string code;
};
BRX_RECORD(RouteCreated, req("code", &RouteCreated::code))

struct Inner {
  std::string a;
  std::optional<std::uint32_t> b;
};
BRX_RECORD(Inner, req("a", &Inner::a), opt("b", &Inner::b))

struct Probe {
  std::string text;
  std::optional<std::string> maybe;
  std::optional<std::string> hidden;
  std::vector<std::string> list;
  std::uint8_t u8 = 0;
  std::uint32_t u32 = 0;
  std::uint64_t size = 0;
  std::int64_t i64 = 0;
  double f = 0;
  json::Number num;
  records::Timestamp ts;
  json::Value any;
  std::vector<std::optional<double>> floats;
  std::optional<Inner> inner;
  std::optional<std::string> tail;
};
// Fifteen pairs, in the order Probe prints and in the element order of its array form; tail,
// marked may_leave_out, may be missing from that array, and hidden and tail are not printed when
// absent.
BRX_RECORD(Probe, req("text", &Probe::text), opt("maybe", &Probe::maybe),
           opt("hidden", &Probe::hidden, omit_when_absent), def("list", &Probe::list),
           def("u8", &Probe::u8), def("u32", &Probe::u32), def("size", &Probe::size, as_usize),
           def("i64", &Probe::i64), def("f", &Probe::f), def("num", &Probe::num), def("ts", &Probe::ts),
           def("any", &Probe::any), def("floats", &Probe::floats), opt("inner", &Probe::inner),
           opt("tail", &Probe::tail, may_leave_out | omit_when_absent))

struct Segment {
  std::string name;
  std::optional<double> score;
  // Receives the keys that no declared member takes; BRX_RECORD_WITH_OTHERS names this member.
  records::OtherKeysMap others;
};
BRX_RECORD_WITH_OTHERS(Segment, others, req("name", &Segment::name), opt("score", &Segment::score))

}  // namespace brx::testrec
