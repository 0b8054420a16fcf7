#pragma once
// One result document on standard output: the stream is locked for the whole
// document, "\n" follows it (also after a failed write) and it is flushed. What
// became of the writes is returned: a document that did not reach the stream whole
// is no success, unless its reader went away.
#include "json/value.hpp"
#include "json/writer.hpp"
#include "platform/stream.hpp"

#include <cstdio>
#include <utility>

namespace brx::json {

// Writes one document with `write(JsonWriter&)` into the locked stream, then "\n", then flushes.
template <class F>
[[nodiscard]] platform::WriteOutcome write_document(std::FILE* stream, bool pretty, F&& write) {
  platform::StreamLock lock(stream);
  platform::WriteOutcome outcome;
  {
    JsonWriter w(stream, pretty);
    std::forward<F>(write)(w);
    w.flush();
    outcome = w.outcome();
  }
  outcome.add(platform::write_locked(stream, "\n"));
  outcome.add(platform::flush_locked(stream));
  return outcome;
}

[[nodiscard]] platform::WriteOutcome print_json_value(const Value& v, bool pretty);

// The value without object members whose value is null (array elements stay);
// a value moved in is stripped where it lies, with no second copy of it.
Value strip_nulls(Value v);

}  // namespace brx::json
