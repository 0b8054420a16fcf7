#include "platform/stream.hpp"

#include <cstring>

namespace brx::platform {

WriteOutcome write_whole(std::FILE* stream, std::string_view text) noexcept {
  StreamLock lock(stream);
  WriteOutcome outcome = write_locked(stream, text);
  outcome.add(flush_locked(stream));
  return outcome;
}

std::string write_failure_text(const WriteOutcome& outcome) { return std::strerror(outcome.error); }

}  // namespace brx::platform
