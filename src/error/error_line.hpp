#pragma once
// The one JSON line a failed command leaves on standard error.
#include "error/cli_error.hpp"
#include "error/error_report.hpp"
#include "json/writer.hpp"

#include <string>

namespace brx {

// {"error":{kind, action, message, status?, code?, retryable?, retryAfterMs?, remediation?}}
// in exactly this order, always compact; absent members are left out, never null.
void write_error_report(json::JsonWriter& w, const ErrorReport& report);

// The whole line, "\n" included, as print_error writes it.
std::string render_error_line(const ErrorReport& report);

// Writes the error's line on standard error under the stream's lock and flushes it.
// Write failures are ignored: they never change what the caller does next.
void print_error(const CliError& e);

}  // namespace brx
