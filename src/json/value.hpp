#pragma once
// The generic JSON value: objects keep their keys once, in ascending byte order
// (std::map over std::string compares bytes as unsigned), numbers keep their class
// (unsigned, negative integer, float).
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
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
// platform means comes near. A list is given its room as its elements arrive, so
// that it is read once, not counted first.
class ListRoom {
 public:
  static constexpr std::size_t kBytes = std::size_t{128} << 20;

  // The next room of a list of `size`-byte elements that has room for `held`:
  // twice as many, or as many as the bound still lets it have; nothing, taking
  // nothing, when that is no more than it holds. The new room is taken whole
  // while the old is still counted, as both are held while the elements move.
  std::optional<std::size_t> grow(std::size_t held, std::size_t size) {
    const std::size_t fits = left_ / size;
    if (fits <= held) return std::nullopt;
    const std::size_t next = std::min(held == 0 ? 1 : 2 * held, fits);
    left_ -= (next - held) * size;
    return next;
  }

 private:
  std::size_t left_ = kBytes;
};

}  // namespace brx::json
