#pragma once
// A generic value held as its text: compact, every object with each key once, in
// ascending byte order, holding its last value (what TextSource::take_sorted
// writes). The platform's own values are passed on as received; as text they take
// the room of what was received, where a tree of the same value takes up to thirty
// times that. It reads back (Mode::value) and prints as that generic value would.
#include "json/value.hpp"

#include <string>
#include <utility>

namespace brx::json {

class ValueText {
 public:
  ValueText() = default;  // null

  // Text written by TextSource::take_sorted, which has checked it whole.
  static ValueText sorted(std::string text) { return ValueText(std::move(text)); }
  // The text of a generic value (whose objects keep their keys in order already).
  static ValueText of(const Value& v);

  const std::string& text() const { return text_; }
  bool is_null() const { return text_ == "null"; }

 private:
  explicit ValueText(std::string text) : text_(std::move(text)) {}
  std::string text_ = "null";
};

// A list of generic values held as one text, a JSON array. As a list of ValueText
// it would take a text, and the room of one, for every element: 32 bytes for each
// "0," of the answer.
struct ListText {
  ValueText items = ValueText::sorted("[]");
};

}  // namespace brx::json
