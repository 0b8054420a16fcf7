#pragma once
// What every fuzz target that ends in a failure checks of it: the error line the
// driver would print is one line of compact JSON, {"error":{"kind","action",
// "message",...}} in that order, and its exit code is one of 2 to 8.
#include "error/cli_error.hpp"
#include "error/error_line.hpp"
#include "error/error_report.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <string_view>

namespace brx::fuzz {

// Returns the line, "\n" included, for checks of its content.
inline std::string checked_error_line(const CliError& e) {
  const ErrorReport report = error_report(e);
  const int code = exit_code(report);
  if (code < 2 || code > 8) std::abort();
  std::string line = render_error_line(report);
  if (line.empty() || line.find('\n') != line.size() - 1) std::abort();
  // An independent reader: it refuses invalid UTF-8 as well as broken JSON.
  const auto doc = nlohmann::ordered_json::parse(std::string_view(line).substr(0, line.size() - 1), nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || doc.size() != 1 || !doc.contains("error")) std::abort();
  const auto& body = doc["error"];
  if (!body.is_object() || body.size() < 3) std::abort();
  auto member = body.begin();
  for (const char* key : {"kind", "action", "message"}) {
    if (member.key() != key || !member.value().is_string()) std::abort();
    ++member;
  }
  return line;
}

}  // namespace brx::fuzz
