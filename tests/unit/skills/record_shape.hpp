#pragma once
// The shape of a printed record, read from its declared field table: the keys it
// prints and what each member's value is, nested records included. The book checker
// holds the JSON examples of the skill books against it, so a book cannot show a
// member that no record prints, show members out of their printed order, or show a
// member the record leaves out when absent as if it were always there.
#include "json/value_text.hpp"
#include "records/record.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace brx::skills::book_check {

struct Shape;

// A member of a record as the record prints it.
struct ShapeMember {
  std::string_view key;
  const Shape* shape = nullptr;
  bool sometimes = false;  // left out of the document when absent, not printed as null
};

struct Shape {
  enum class Kind {
    Value,     // a text, number, flag or timestamp
    Record,    // a declared record: exactly its members
    List,      // a list of `element`
    Map,       // an object whose keys are data, each value an `element`
    Platform,  // the platform's own JSON value, passed on as received: its keys are the platform's
  };
  Kind kind = Kind::Value;
  std::string_view name;             // Record: the record's name
  std::vector<ShapeMember> members;  // Record: its members in the order they print
  bool keeps_others = false;         // Record: prints the platform's other members after its own
  const Shape* element = nullptr;    // List, Map
};

template <class T>
const Shape& shape_of();

namespace detail {

template <class T>
Shape make_shape() {
  Shape s;
  if constexpr (records::is_list<T>::value) {
    s.kind = Shape::Kind::List;
    s.element = &shape_of<typename T::value_type>();
  } else if constexpr (records::is_map<T>::value) {
    s.kind = Shape::Kind::Map;
    s.element = &shape_of<typename T::mapped_type>();
  } else if constexpr (std::is_same_v<T, json::ValueText>) {
    s.kind = Shape::Kind::Platform;
  } else if constexpr (std::is_same_v<T, json::ListText>) {
    s.kind = Shape::Kind::List;
    s.element = &shape_of<json::ValueText>();
  } else if constexpr (records::Record<T>) {
    constexpr auto& d = records::desc_of<T>;
    s.kind = Shape::Kind::Record;
    s.name = d.name;
    s.keeps_others = d.others != nullptr;
    const auto member = [](const auto& f) {
      using Field = std::remove_cvref_t<decltype(f)>;
      return ShapeMember{f.key, &shape_of<typename Field::Member>(), (f.flags & records::omit_when_absent) != 0};
    };
    std::apply([&](const auto&... f) { (s.members.push_back(member(f)), ...); }, d.fields);
  }
  return s;
}

}  // namespace detail

// An optional member has the shape of its value; whether absent prints null or no
// key is the record's to say (ShapeMember::sometimes).
template <class T>
const Shape& shape_of() {
  if constexpr (records::is_optional<T>::value) {
    return shape_of<typename T::value_type>();
  } else {
    static const Shape shape = detail::make_shape<T>();
    return shape;
  }
}

}  // namespace brx::skills::book_check
