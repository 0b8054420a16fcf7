#pragma once
// Reads a generic value with the same operations as TextSource, so one record
// reader serves both modes. Members come in ascending key order, failures carry
// no position, and the value is consumed (texts are moved out).
#include "json/value.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brx::json {

class ValueSource {
 public:
  explicit ValueSource(Value& root) : cur_(&root) {}

  std::expected<Kind, ReadError> peek();
  std::expected<void, ReadError> take_null() { return {}; }
  std::expected<bool, ReadError> take_bool() { return cur_->get<bool>(); }
  std::expected<Number, ReadError> take_number();
  std::expected<std::string, ReadError> take_string() {
    return std::move(cur_->get_ref<std::string&>());
  }
  std::expected<Value, ReadError> take_any() { return std::move(*cur_); }
  std::expected<void, ReadError> take_sorted(std::string& out);
  std::expected<void, ReadError> skip() { return {}; }

  std::expected<void, ReadError> begin_object();
  std::expected<std::optional<std::string>, ReadError> next_key();
  std::expected<void, ReadError> colon() { return {}; }
  std::expected<void, ReadError> begin_array();
  std::expected<bool, ReadError> next_element();
  std::expected<void, ReadError> end_record_array();
  ListRoom room;  // taken by the lists read from this value
  std::expected<void, ReadError> finish() { return {}; }

  ReadError fail(std::string_view msg) const { return ReadError{std::string(msg)}; }
  ReadError invalid_type(std::string_view exp);

 private:
  struct Frame {
    Value* container;
    Members::iterator it;  // objects
    std::size_t index;    // arrays
  };
  Value* cur_;
  std::vector<Frame> frames_;
};

}  // namespace brx::json
