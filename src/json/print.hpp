#pragma once
// One result document on standard output: the stream is locked for the whole
// document, "\n" follows it (also after a failed write) and it is flushed.
// Write failures are ignored.
#include "json/value.hpp"
#include "json/writer.hpp"

#include <cstdio>
#include <utility>

namespace brx::json {

// Holds a stream's lock for its lifetime.
class StreamLock {
 public:
  explicit StreamLock(std::FILE* f) : f_(f) { flockfile(f_); }
  ~StreamLock() { funlockfile(f_); }
  StreamLock(const StreamLock&) = delete;
  StreamLock& operator=(const StreamLock&) = delete;

 private:
  std::FILE* f_;
};

// Writes one document with `write(JsonWriter&)` into the locked stream, then "\n", then flushes.
template <class F>
void write_document(std::FILE* stream, bool pretty, F&& write) {
  StreamLock lock(stream);
  {
    JsonWriter w(stream, pretty);
    std::forward<F>(write)(w);
  }
  (void)fputc_unlocked('\n', stream);
  (void)fflush_unlocked(stream);
}

void print_json_value(const Value& v, bool pretty);

// The value without object members whose value is null (array elements stay);
// a value moved in is stripped where it lies, with no second copy of it.
Value strip_nulls(Value v);

}  // namespace brx::json
