/*
 * Turns an ErrorReport into the single compact JSON object that a failed command leaves on
 * standard error. write_error_report emits the members in a fixed order, render_error_line
 * captures that object in a string and adds the newline, and print_error builds the report from a
 * CliError and streams the same object through json::write_document.
 */
#include "error/error_line.hpp"

#include "json/print.hpp"

#include <cstdio>

namespace brx {

void write_error_report(json::JsonWriter& w, const ErrorReport& report) {
  w.begin_object();
  w.key("error");
  w.begin_object();
  w.key("kind");
  w.string(kind_text(report.kind));
  w.key("action");
  w.string(action_text(report.action));
  w.key("message");
  w.string(report.message);
  // Each optional member is written only when present, so an absent value disappears from the line
  // rather than showing as null.
  if (report.status) {
    w.key("status");
    w.unsigned_int(*report.status);
  }
  if (report.code) {
    w.key("code");
    w.string(*report.code);
  }
  if (report.retryable) {
    w.key("retryable");
    w.boolean(*report.retryable);
  }
  if (report.retryAfterMs) {
    w.key("retryAfterMs");
    w.unsigned_int(*report.retryAfterMs);
  }
  if (report.remediation) {
    w.key("remediation");
    w.value(*report.remediation);
  }
  w.end_object();
  w.end_object();
}

std::string render_error_line(const ErrorReport& report) {
  std::string out;
  {
    // The writer lives in its own block, so it is finished with out before the newline is
    // appended.
    json::JsonWriter w(out, false);
    write_error_report(w, report);
  }
  out.push_back('\n');
  return out;
}

void print_error(const CliError& e) {
  const ErrorReport report = error_report(e);
  // The last word of a run: where standard error takes nothing either, the exit code alone tells.
  (void)json::write_document(stderr, false, [&](json::JsonWriter& w) { write_error_report(w, report); });
}

}  // namespace brx
