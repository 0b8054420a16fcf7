/*
 * Reads a generic value already in memory through the same pull calls as TextSource, so one record
 * reader can take either source. `cur_` points at the value to be read next. `begin_object` and
 * `begin_array` push a frame holding the container and how far it has been handed out. `next_key`
 * and `next_element` move `cur_` onto each member in turn. Once the container runs out, they point
 * `cur_` back at it and pop the frame.
 */
#include "json/value_source.hpp"

#include "json/format.hpp"
#include "json/writer.hpp"

namespace brx::json {

// A type not listed here, null included, reads as Null.
std::expected<Kind, ReadError> ValueSource::peek() {
  switch (cur_->type()) {
    case Value::value_t::boolean: return Kind::Bool;
    case Value::value_t::number_unsigned:
    case Value::value_t::number_integer:
    case Value::value_t::number_float: return Kind::Number;
    case Value::value_t::string: return Kind::String;
    case Value::value_t::array: return Kind::Array;
    case Value::value_t::object: return Kind::Object;
    default: return Kind::Null;
  }
}

std::expected<Number, ReadError> ValueSource::take_number() {
  switch (cur_->type()) {
    case Value::value_t::number_unsigned: return Number{cur_->get<std::uint64_t>()};
    case Value::value_t::number_integer: {
      const auto i = cur_->get<std::int64_t>();
      // A non-negative signed integer comes back unsigned, so 5 held as `number_integer` gives the
      // same Number as 5 held unsigned.
      if (i >= 0) return Number{static_cast<std::uint64_t>(i)};
      return Number{i};
    }
    default: return Number{cur_->get<double>()};
  }
}

std::expected<void, ReadError> ValueSource::take_sorted(std::string& out) {
  // A generic value's objects keep their keys in order already.
  out += to_compact(*cur_);
  return {};
}

std::expected<void, ReadError> ValueSource::begin_object() {
  auto& obj = cur_->get_ref<Members&>();
  // The container is kept so that closing can return `cur_` to it, where the caller resumes.
  frames_.push_back(Frame{cur_, obj.begin(), 0});
  return {};
}

std::expected<std::optional<std::string>, ReadError> ValueSource::next_key() {
  auto& f = frames_.back();
  auto& obj = f.container->get_ref<Members&>();
  if (f.it == obj.end()) {
    cur_ = f.container;
    frames_.pop_back();
    return std::optional<std::string>{};
  }
  std::string key = f.it->first;
  // The key is copied and `cur_` set before the iterator advances past this member.
  cur_ = &f.it->second;
  ++f.it;
  return std::optional<std::string>(std::move(key));
}

std::expected<void, ReadError> ValueSource::begin_array() {
  frames_.push_back(Frame{cur_, {}, 0});
  return {};
}

std::expected<bool, ReadError> ValueSource::next_element() {
  auto& f = frames_.back();
  auto& arr = f.container->get_ref<Elements&>();
  if (f.index >= arr.size()) {
    cur_ = f.container;
    frames_.pop_back();
    return false;
  }
  // The post-increment leaves the frame's index at the count of elements handed out so far.
  cur_ = &arr[f.index++];
  return true;
}

std::expected<void, ReadError> ValueSource::end_record_array() {
  auto& f = frames_.back();
  const auto total = f.container->size();
  // An array of 3 with 2 taken fails here, named by its whole length 3 rather than by the count
  // left over.
  if (f.index >= total) {
    cur_ = f.container;
    frames_.pop_back();
    return {};
  }
  return std::unexpected(
      fail("invalid length " + std::to_string(total) + ", expected fewer elements in array"));
}

ReadError ValueSource::invalid_type(std::string_view exp) {
  std::string got;
  switch (cur_->type()) {
    case Value::value_t::boolean: got = cur_->get<bool>() ? "boolean `true`" : "boolean `false`"; break;
    case Value::value_t::number_unsigned:
    case Value::value_t::number_integer:
    // `take_number` only reads `cur_`, so describing the number moves nothing.
    case Value::value_t::number_float: got = describe_number(*take_number()); break;
    case Value::value_t::string: got = describe_string(cur_->get_ref<const std::string&>()); break;
    case Value::value_t::array: got = "sequence"; break;
    case Value::value_t::object: got = "map"; break;
    default: got = "null"; break;
  }
  return fail("invalid type: " + got + ", expected " + std::string(exp));
}

}  // namespace brx::json
