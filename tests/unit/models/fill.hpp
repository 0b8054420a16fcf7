#pragma once
// Fills a record in full, for tests that need every member present.
#include "json/value.hpp"
#include "json/value_text.hpp"
#include "records/record.hpp"
#include "records/timestamp.hpp"

#include <type_traits>

namespace brx::testfill {

// Gives every member a present, non-null value: optionals set, lists and maps holding
// one filled element, two other keys that sort before and after the declared ones.
template <class M>
void fill(M& m) {
  if constexpr (records::is_optional<M>::value) {
    m.emplace();
    fill(*m);
  } else if constexpr (records::is_list<M>::value) {
    m.resize(1);
    fill(m.front());
  } else if constexpr (records::is_map<M>::value) {
    fill(m["key"]);
  } else if constexpr (records::Record<M>) {
    constexpr auto& d = records::desc_of<M>;
    std::apply([&](const auto&... f) { (fill(m.*(f.member)), ...); }, d.fields);
    if constexpr (d.others != nullptr) {
      (m.*(d.others))["zz_extra"] = json::ValueText::of(2);
      (m.*(d.others))["aa_extra"] = json::ValueText::of(json::Value::object({{"k", nullptr}}));
    }
  } else if constexpr (records::Enum<M>) {
    m = records::enum_desc_of<M>.words.back().value;
  } else if constexpr (std::is_same_v<M, std::string>) {
    m = "text";
  } else if constexpr (std::is_same_v<M, bool>) {
    m = true;
  } else if constexpr (std::is_same_v<M, double>) {
    m = 1.5;
  } else if constexpr (std::is_integral_v<M>) {
    m = 7;
  } else if constexpr (std::is_same_v<M, json::Number>) {
    m.v = -3.25;
  } else if constexpr (std::is_same_v<M, records::Timestamp>) {
    m.text = "2024-01-01 00:00:00";
  } else if constexpr (std::is_same_v<M, json::Value>) {
    m = json::Value::object({{"b", 1}, {"a", false}});
  } else if constexpr (std::is_same_v<M, json::ValueText>) {
    m = json::ValueText::of(json::Value::object({{"b", 1}, {"a", false}}));
  } else if constexpr (std::is_same_v<M, json::ListText>) {
    m.items = json::ValueText::of(json::Value::array({json::Value::object({{"b", 1}, {"a", false}})}));
  } else {
    static_assert(sizeof(M) == 0, "no filler for this member type");
  }
}

}  // namespace brx::testfill
