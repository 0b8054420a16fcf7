#include "json/value_text.hpp"

#include "json/text_source.hpp"
#include "json/writer.hpp"

namespace brx::json {

ValueText ValueText::of(const Value& v) { return ValueText(to_compact(v)); }

Value ValueText::to_value() const {
  TextSource s(text_, Integers::widen, Mode::value);
  auto v = s.take_any();
  return v ? std::move(*v) : Value();
}

}  // namespace brx::json
