/*
 * Turns a write outcome into a command status: success when the write did not fail, otherwise an
 * OutputFailed error with the failure text and either the verify command or what was changed.
 */
#include "cli/output.hpp"

#include <string>
#include <utility>

namespace brx::cli {

Status printed(const platform::WriteOutcome& outcome, std::string_view verify_with) {
  if (!outcome.failed()) return {};
  return fail(err::OutputFailed{platform::write_failure_text(outcome), std::string(verify_with)});
}

Status printed_change(const platform::WriteOutcome& outcome, std::string done) {
  if (!outcome.failed()) return {};
  return fail(err::OutputFailed{platform::write_failure_text(outcome), {}, std::move(done)});
}

}  // namespace brx::cli
