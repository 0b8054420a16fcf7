#pragma once
// What the calling agent reads about a failure: a kind, an action telling it what
// to do next, the message, the platform's status and code where there is one,
// whether repeating may help, how long to wait, and Chinese remediation hints.
#include "error/cli_error.hpp"
#include "json/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brx {

enum class ErrorKind : std::uint8_t { Args, Config, Api, Network, Internal, Subprocess };

// The position of an action is its exit code minus 2, so the order is part of the interface.
enum class ErrorAction : std::uint8_t {
  FixParams,
  FixAuth,
  GiveUp,
  RetryLater,
  Internal,
  CheckExisting,
  NotPermitted,
};

struct ErrorReport {
  ErrorKind kind = ErrorKind::Internal;
  ErrorAction action = ErrorAction::Internal;
  std::string message;
  std::optional<std::uint16_t> status;
  std::optional<std::string> code;
  std::optional<bool> retryable;  // absent is not the same as false
  std::optional<std::uint64_t> retryAfterMs;
  std::optional<json::Value> remediation;  // always an object when present

  bool operator==(const ErrorReport&) const = default;
};

std::string_view kind_text(ErrorKind kind);
std::string_view action_text(ErrorAction action);

// Pure and total: the same error always gives the same report, so the printer,
// the exit code and every retry decision may each build it again.
ErrorReport error_report(const CliError& e);

// 2 plus the position of the report's action: 2 fix_params ... 8 not_permitted.
int exit_code(const ErrorReport& report);

// The short text of an error where it becomes part of another text; the error line never uses it.
std::string display_text(const CliError& e);

}  // namespace brx
