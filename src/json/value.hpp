#pragma once
// The generic JSON value: objects keep their keys once, in ascending byte order
// (std::map over std::string compares bytes as unsigned), numbers keep their class
// (unsigned, negative integer, float).
#include <nlohmann/json.hpp>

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

}  // namespace brx::json
