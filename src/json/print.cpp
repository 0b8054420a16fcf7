#include "json/print.hpp"

namespace brx::json {

void print_json_value(const Value& v, bool pretty) {
  write_document(stdout, pretty, [&](JsonWriter& w) { w.value(v); });
}

Value strip_nulls(const Value& v) {
  if (v.is_array()) {
    Value out = Value::array();
    for (const auto& e : v) out.push_back(strip_nulls(e));
    return out;
  }
  if (v.is_object()) {
    Value out = Value::object();
    for (const auto& [k, e] : v.items()) {
      if (!e.is_null()) out[k] = strip_nulls(e);
    }
    return out;
  }
  return v;
}

}  // namespace brx::json
