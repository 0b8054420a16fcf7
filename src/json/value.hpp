#pragma once
// The generic JSON value: objects keep their keys once, in ascending byte order
// (std::map over std::string compares bytes as unsigned), numbers keep their class
// (unsigned, negative integer, float).
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace brx::json {

using Value = nlohmann::json;
using Members = Value::object_t;  // an object's members
using Elements = Value::array_t;  // an array's elements

// A JSON number in the class it was read in.
struct Number {
  std::variant<std::uint64_t, std::int64_t, double> v{std::uint64_t{0}};

  bool is_float() const { return std::holds_alternative<double>(v); }
  bool operator==(const Number&) const = default;
};

Value to_value(const Number& n);

enum class Kind { Null, Bool, Number, String, Array, Object };

// A reading failure: the message as the caller shows it (text reading has
// already appended the position).
struct ReadError {
  std::string message;
};

// The room the lists read from one text may take together. An element can be a
// few bytes of text ("{}," or "0,") and a record of a hundred bytes or more, so an
// answer at the client's limit could otherwise ask for gigabytes; no answer the
// platform means comes near.
class ListRoom {
 public:
  static constexpr std::size_t kBytes = std::size_t{128} << 20;

  // Takes room for `count` elements of `size` bytes; false, taking nothing, past the bound.
  bool take(std::size_t count, std::size_t size) {
    if (size != 0 && count > left_ / size) return false;
    left_ -= count * size;
    return true;
  }

 private:
  std::size_t left_ = kBytes;
};

}  // namespace brx::json
