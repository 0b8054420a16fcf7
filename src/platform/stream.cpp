/*
 * Keeps the flag that standard output was missing at start-up, and writes a whole text under one
 * stream lock before flushing it.
 */
#include "platform/stream.hpp"

#include <cstring>

namespace brx::platform {
namespace {

// Set only by note_output_missing; output_missing consults it only for stdout.
bool g_output_missing = false;

}  // namespace

void note_output_missing() noexcept { g_output_missing = true; }
bool output_missing(std::FILE* stream) noexcept { return stream == stdout && g_output_missing; }

WriteOutcome write_whole(std::FILE* stream, std::string_view text) noexcept {
  StreamLock lock(stream);
  WriteOutcome outcome = write_locked(stream, text);
  // A flush failure is recorded only if the write itself succeeded, following add's rule.
  outcome.add(flush_locked(stream));
  return outcome;
}

std::string write_failure_text(const WriteOutcome& outcome) { return std::strerror(outcome.error); }

}  // namespace brx::platform
