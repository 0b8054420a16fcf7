#pragma once
// One result document on standard output: the stream is locked for the whole
// document, "\n" follows it (also after a failed write) and it is flushed.
// Write failures are ignored.
#include "json/value.hpp"
#include "json/writer.hpp"
#include "platform/stream.hpp"

#include <cstdio>
#include <utility>

namespace brx::json {

// Writes one document with `write(JsonWriter&)` into the locked stream, then "\n", then flushes.
template <class F>
void write_document(std::FILE* stream, bool pretty, F&& write) {
  platform::StreamLock lock(stream);
  {
    JsonWriter w(stream, pretty);
    std::forward<F>(write)(w);
  }
  platform::write_locked(stream, "\n");
  platform::flush_locked(stream);
}

void print_json_value(const Value& v, bool pretty);

// The value without object members whose value is null (array elements stay);
// a value moved in is stripped where it lies, with no second copy of it.
Value strip_nulls(Value v);

}  // namespace brx::json
