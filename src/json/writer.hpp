#pragma once
// Streaming JSON writer: compact or two-space pretty, token by token into a
// stream (or a string), never building the whole document first.
#include "json/value.hpp"
#include "json/value_text.hpp"
#include "platform/stream.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace brx::json {

class JsonWriter {
 public:
  // Writes into a stream the caller has locked; what became of the writes is kept
  // (`outcome`), the document is written whole either way. A stream is the program's output: every string and key written there has the
  // secrets of json/mask.hpp masked.
  JsonWriter(std::FILE* stream, bool pretty);
  // Writes into a string, exactly as given (a request body, the credentials file).
  JsonWriter(std::string& out, bool pretty);
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void begin_object();
  void end_object();
  void key(std::string_view k);
  void begin_array();
  void end_array();

  void null();
  void boolean(bool b);
  void unsigned_int(std::uint64_t u);
  void signed_int(std::int64_t i);
  void floating(double d);  // NaN and infinities as null
  void number(const Number& n);
  void string(std::string_view s);
  void value(const Value& v);
  void value(const ValueText& v);

  // Sends what is buffered to the stream.
  void flush();
  // The first failure among the stream's writes so far.
  const platform::WriteOutcome& outcome() const { return outcome_; }

 private:
  void before_value();
  void quoted(std::string_view s);
  void escaped(std::string_view s);
  void newline_indent(std::size_t depth);
  void put(char c) {
    if (buf_.size() >= kChunk) flush();
    buf_.push_back(c);
  }
  void put(std::string_view s) {
    if (buf_.size() + s.size() > kChunk) flush();
    buf_.append(s);
  }

  static constexpr std::size_t kChunk = 64 * 1024;
  std::FILE* stream_ = nullptr;
  platform::WriteOutcome outcome_;
  std::string* out_ = nullptr;
  std::string buf_;
  bool pretty_;
  bool masks_ = false;
  bool after_key_ = false;
  std::vector<std::uint32_t> counts_;  // members written so far, per open container
};

// Writes a generic value compactly into a string (request bodies, tests).
std::string to_compact(const Value& v);

}  // namespace brx::json
