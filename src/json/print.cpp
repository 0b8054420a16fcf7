/*
 * Prints one value as a standard-output document through write_document, and strips null-valued
 * object members at every depth, descending into arrays and objects; erase hands back the next
 * member, so the walk goes on.
 */
#include "json/print.hpp"

namespace brx::json {

platform::WriteOutcome print_json_value(const Value& v, bool pretty) {
  return write_document(stdout, pretty, [&](JsonWriter& w) { w.value(v); });
}

Value strip_nulls(Value v) {
  if (v.is_array()) {
    for (auto& e : v) e = strip_nulls(std::move(e));
  } else if (v.is_object()) {
    auto& members = v.get_ref<Members&>();
    for (auto it = members.begin(); it != members.end();) {
      if (it->second.is_null()) {
        it = members.erase(it);
      } else {
        it->second = strip_nulls(std::move(it->second));
        ++it;
      }
    }
  }
  return v;
}

}  // namespace brx::json
