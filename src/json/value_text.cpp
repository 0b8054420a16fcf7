/*
 * Builds a ValueText from a generic value's compact, unmasked text via to_compact.
 */
#include "json/value_text.hpp"

#include "json/writer.hpp"

namespace brx::json {

ValueText ValueText::of(const Value& v) { return ValueText(to_compact(v)); }

}  // namespace brx::json
