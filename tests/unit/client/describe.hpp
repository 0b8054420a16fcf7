/*
 * Turns a CliError, or a Result, into one comparable line. Each error kind gets a fixed prefix
 * followed by its fields, so a table of cases can hold the whole expected outcome as a single
 * string.
 */
#pragma once
// One line per error, so that tables of cases can compare whole outcomes.
#include "error/cli_error.hpp"

#include <string>

namespace brx::testclient {

// An absent retry-after prints as a dash, so ra=- means no delay was given, while ra=0 means a
// delay of zero.
inline std::string ms_text(const std::optional<std::uint64_t>& ms) { return ms ? std::to_string(*ms) : "-"; }

// The check an error answer to a write carries, when its outcome is unknown.
inline std::string verify_text(const std::optional<std::string>& verify) { return verify ? " | " + *verify : ""; }

// Kinds are tried in a fixed order and the first match wins; any kind not listed here comes out as
// "other".
inline std::string describe(const CliError& e) {
  if (const auto* a = e.get<err::Api>()) {
    return "Api " + std::to_string(a->status) + " [" + a->code + "] " + a->title + " ra=" + ms_text(a->retry_after_ms) +
           verify_text(a->verify_with);
  }
  if (const auto* r = e.get<err::Research>()) {
    return "Research " + std::to_string(r->http_status) + " " + std::to_string(r->code) + " " + r->msg +
           (r->is_read ? " read" : " write") + " ra=" + ms_text(r->retry_after_ms) + verify_text(r->verify_with);
  }
  if (const auto* n = e.get<err::Network>()) return "Network " + n->message;
  if (const auto* w = e.get<err::WriteNetwork>()) return "WriteNetwork " + w->msg + " | " + w->verify_with;
  if (const auto* i = e.get<err::Internal>()) return "Internal " + i->message;
  if (const auto* g = e.get<err::Args>()) return "Args " + g->message;
  if (e.is<err::ReadOnly>()) return "ReadOnly";
  if (e.is<err::MissingCredentials>()) return "MissingCredentials";
  // Names are appended in the order the error holds them, each after one space.
  if (const auto* q = e.get<err::IdentityRequired>()) {
    std::string s = "IdentityRequired";
    for (const auto& n : q->identities) s += " " + n;
    return s;
  }
  return "other";
}

// A success gives back the caller's ok text unchanged, so a test that only expects errors can pass
// "".
template <class T>
std::string describe(const Result<T>& r, std::string ok) {
  return r ? ok : describe(r.error());
}

}  // namespace brx::testclient
