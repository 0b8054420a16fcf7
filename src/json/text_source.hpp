#pragma once
// Pull reader over a JSON text. Values are taken one at a time so a record reader
// can stop at the first failure in document order. Every failure carries the
// position where reading stopped ("... at line L column C"), unless the text is
// read as a value (see Mode).
#include "json/value.hpp"

#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brx::json {

// How integers are read into generic values. `widen`, for the platform's answers:
// an integer beyond 64 bits is the nearest float, "-0" the float -0.0. `keep_kind`,
// for what must be written on with every number's kind (a definition becoming
// TOML): "-0" is the integer 0, and an integer beyond 64 bits, which no generic
// number holds, is a binary value of its text (see big_integer_text), never a float.
enum class Integers { widen, keep_kind };

// How failures read. `text`: a whole body, every failure followed by its position.
// `value`: a value that has been read once already, as sorted text (take_sorted),
// so that it reads the way its generic value would: failures carry no position and
// an array with elements left over is named by its length. Its objects hold each
// key once, in ascending order, so members come as a generic value hands them out.
enum class Mode { text, value };

// The text of an integer that `keep_kind` read beyond 64 bits, or nothing for any
// other value; JSON itself never reads as binary.
std::optional<std::string_view> big_integer_text(const Value& v);

class TextSource {
 public:
  static constexpr std::size_t kMaxDepth = 128;

  explicit TextSource(std::string_view text, Integers integers = Integers::widen, Mode mode = Mode::text)
      : s_(text), integers_(integers), mode_(mode) {}

  // The kind of the next value (white space skipped, nothing consumed).
  std::expected<Kind, ReadError> peek();
  std::expected<void, ReadError> take_null();
  std::expected<bool, ReadError> take_bool();
  std::expected<Number, ReadError> take_number();
  std::expected<std::string, ReadError> take_string();
  std::expected<Value, ReadError> take_any();
  // The next value as compact text whose objects hold each key once, in ascending
  // byte order, with its last value: the order and the members of the generic value
  // take_any would give, at the size of the text. Members and scalars keep their
  // spelling; white space is dropped. Fails exactly where take_any fails.
  std::expected<void, ReadError> take_sorted(std::string& out);
  std::expected<void, ReadError> skip();

  std::expected<void, ReadError> begin_object();
  // The next key, or nothing once the object has closed (its "}" consumed).
  std::expected<std::optional<std::string>, ReadError> next_key();
  std::expected<void, ReadError> colon();
  std::expected<void, ReadError> begin_array();
  // True when another element follows; false once the array has closed.
  std::expected<bool, ReadError> next_element();
  // Closes an array read as a record when elements are left over.
  std::expected<void, ReadError> end_record_array();
  ListRoom room;  // taken by the lists read from this text

  // Only white space may follow the document.
  std::expected<void, ReadError> finish();

  // A failure at the current position.
  ReadError fail(std::string_view msg) const { return error_at(msg, pos_); }
  // "invalid type: <received>, expected <exp>"; a scalar is consumed to describe it.
  ReadError invalid_type(std::string_view exp);

 private:
  ReadError error_at(std::string_view msg, std::size_t index) const;
  ReadError peek_fail(std::string_view msg) const {
    return error_at(msg, std::min(pos_ + 1, s_.size()));
  }
  void skip_ws() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
      ++pos_;
    }
  }
  std::expected<void, ReadError> ident(std::string_view rest);
  // A number's text checked against JSON's grammar and consumed.
  struct NumberText {
    std::string_view text;
    bool negative;
    bool is_float;  // with a fraction or an exponent
  };
  std::expected<NumberText, ReadError> scan_number();
  // An integer's text in 64 bits: unsigned when not negative, else signed; nothing
  // when it does not fit, and for "-0", which as a float keeps its sign.
  static std::optional<Number> whole_number(const NumberText& n);
  std::expected<Number, ReadError> to_number(const NumberText& n) const;
  std::expected<Value, ReadError> take_number_value();
  std::expected<void, ReadError> scan_string(std::string* out);
  std::expected<void, ReadError> push(bool object);
  // Consumes one scalar after peek(); the same, copying its text as written.
  std::expected<void, ReadError> skip_scalar(Kind kind);
  std::expected<void, ReadError> copy_scalar(Kind kind, std::string& out);
  // A member of an object being sorted: its text in the output ([begin, end), no
  // comma) under its key as decoded (a view of the source where the key holds no
  // escape). The members of all open objects share one stack, in blocks: a list
  // would hold twice its members while it grows.
  struct Member {
    std::string_view key;
    std::size_t begin;
    std::size_t end;
  };
  using MemberStack = std::optional<std::deque<Member>>;  // made at the first member
  std::expected<void, ReadError> take_sorted(std::string& out, MemberStack& stack);
  std::expected<void, ReadError> take_sorted_object(std::string& out, MemberStack& stack);
  // Steps over the value at the position in a text read whole before (Mode::value),
  // by its brackets and quotes alone.
  void skip_checked();

  std::string_view s_;
  Integers integers_;
  Mode mode_;
  std::size_t pos_ = 0;
  std::size_t key_start_ = 0;  // where the token of the last key began
  struct Open {
    bool first;              // no member or element read yet
    bool object;             // an object, else an array
    std::size_t taken = 0;   // an array's elements handed out so far
  };
  std::vector<Open> open_;
};

}  // namespace brx::json
