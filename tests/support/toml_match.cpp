/*
 * Compares a JSON value with a TOML node by walking both trees together. compare returns the first
 * difference it meets, prefixed by a path such as $."a"[2], or nothing when the two hold the same
 * thing. For tables and arrays the sizes are checked before the members, so extra entries are
 * reported as well as missing ones.
 */
#include "support/toml_match.hpp"

#include <cstdint>
#include <cstring>
#include <limits>

namespace brx::test {
namespace {

using T = nlohmann::json::value_t;

// Formats a difference as "path: message".
std::optional<std::string> differ(const std::string& where, const std::string& what) { return where + ": " + what; }

std::optional<std::string> compare(const nlohmann::json& want, const toml::node& got, const std::string& where) {
  switch (want.type()) {
    case T::object: {
      const auto* table = got.as_table();
      if (table == nullptr) return differ(where, "expected a table");
      // Comparing the counts first and then looking up every wanted key catches both extra keys in
      // the table and missing ones.
      if (table->size() != want.size()) {
        return differ(where, "table has " + std::to_string(table->size()) + " keys, expected " +
                                 std::to_string(want.size()));
      }
      for (const auto& [key, member] : want.items()) {
        const toml::node* node = table->get(key);
        if (node == nullptr) return differ(where, "key " + nlohmann::json(key).dump() + " missing");
        // Keys enter the path as JSON strings, so a key containing dots stays unambiguous, e.g.
        // $."a.b" rather than $.a.b.
        if (auto d = compare(member, *node, where + "." + nlohmann::json(key).dump())) return d;
      }
      return std::nullopt;
    }
    case T::array: {
      const auto* array = got.as_array();
      if (array == nullptr) return differ(where, "expected an array");
      if (array->size() != want.size()) {
        return differ(where, "array has " + std::to_string(array->size()) + " elements, expected " +
                                 std::to_string(want.size()));
      }
      for (std::size_t i = 0; i < want.size(); ++i) {
        // get(i) stays in range because the two sizes were found equal just above.
        if (auto d = compare(want[i], *array->get(i), where + "[" + std::to_string(i) + "]")) return d;
      }
      return std::nullopt;
    }
    case T::string: {
      const auto* s = got.as_string();
      if (s == nullptr) return differ(where, "expected a string");
      if (s->get() != want.get_ref<const std::string&>()) {
        // The replace error handler keeps invalid UTF-8 in either string from throwing while the
        // message is built.
        return differ(where, nlohmann::json(s->get()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                                 " instead of " + want.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      }
      return std::nullopt;
    }
    case T::boolean: {
      const auto* b = got.as_boolean();
      if (b == nullptr) return differ(where, "expected a boolean");
      if (b->get() != want.get<bool>()) return differ(where, "boolean differs");
      return std::nullopt;
    }
    case T::number_integer:
    case T::number_unsigned: {
      const auto* i = got.as_integer();
      if (i == nullptr) return differ(where, "expected an integer");
      // A TOML integer is signed 64-bit, so an unsigned JSON value above INT64_MAX cannot match.
      // The range check comes before the cast; for example, 2^63 is reported as a difference
      // rather than wrapping to a negative number.
      const bool same = want.is_number_unsigned()
                            ? want.get<std::uint64_t>() <= static_cast<std::uint64_t>(
                                                               std::numeric_limits<std::int64_t>::max()) &&
                                  static_cast<std::int64_t>(want.get<std::uint64_t>()) == i->get()
                            : want.get<std::int64_t>() == i->get();
      if (!same) return differ(where, std::to_string(i->get()) + " instead of " + want.dump());
      return std::nullopt;
    }
    case T::number_float: {
      const auto* f = got.as_floating_point();
      if (f == nullptr) return differ(where, "expected a float");
      const double a = want.get<double>();
      const double b = f->get();
      // Comparing the bits makes -0.0 differ from 0.0 and two identical NaNs match, neither of
      // which == would do.
      if (std::memcmp(&a, &b, sizeof a) != 0) return differ(where, "float differs from " + want.dump());
      return std::nullopt;
    }
    default:
      // null and any other JSON kind without a TOML value always count as a difference.
      return differ(where, "no TOML counterpart for " + std::string(want.type_name()));
  }
}

}  // namespace

std::optional<std::string> toml_difference(const nlohmann::json& expected, const toml::node& got) {
  // "$" names the root in every reported path.
  return compare(expected, got, "$");
}

}  // namespace brx::test
