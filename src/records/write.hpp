/*
 * Turns typed values into JSON through one overload set of write_value on a JsonWriter. Records
 * are walked over their field table with a fold, each member written under its declared key.
 * Lists, optionals, maps, enums and nested records recurse back into the same set. print_json and
 * to_json_text differ only in where the writer sends its text.
 */
#pragma once
// Printing of declared records, lists and scalars: members in declaration order,
// absent optional members as null (or no key where the record omits them),
// timestamps normalised, other keys after the declared members.
#include "json/print.hpp"
#include "json/writer.hpp"
#include "records/record.hpp"
#include "records/timestamp.hpp"

namespace brx::records {

using json::JsonWriter;

inline void write_value(JsonWriter& w, const std::string& v) { w.string(v); }
inline void write_value(JsonWriter& w, std::string_view v) { w.string(v); }
inline void write_value(JsonWriter& w, const char* v) { w.string(v); }
inline void write_value(JsonWriter& w, bool v) { w.boolean(v); }
inline void write_value(JsonWriter& w, double v) { w.floating(v); }
inline void write_value(JsonWriter& w, const json::Number& v) { w.number(v); }
inline void write_value(JsonWriter& w, const json::Value& v) { w.value(v); }
inline void write_value(JsonWriter& w, const json::ValueText& v) { w.value(v); }
inline void write_value(JsonWriter& w, const json::ListText& v) { w.value(v.items); }
// Normalised at each print; the stored text itself stays as received.
inline void write_value(JsonWriter& w, const Timestamp& v) { w.string(normalize_timestamp(v.text)); }

// bool is excluded so that it reaches the boolean overload; signedness chooses the writer call.
template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
void write_value(JsonWriter& w, I v) {
  if constexpr (std::is_signed_v<I>) {
    w.signed_int(v);
  } else {
    w.unsigned_int(v);
  }
}

// Declared ahead so the definitions below can call one another for nested types such as a list of
// optional records.
template <class X>
void write_value(JsonWriter& w, const std::optional<X>& v);
template <class X>
void write_value(JsonWriter& w, const std::vector<X>& v);
template <Record T>
void write_value(JsonWriter& w, const T& v);
template <Enum E>
void write_value(JsonWriter& w, E v);
template <class X>
void write_value(JsonWriter& w, const std::map<std::string, X>& v);

template <class X>
void write_value(JsonWriter& w, const std::optional<X>& v) {
  if (v) {
    write_value(w, *v);
  } else {
    w.null();
  }
}

template <class X>
void write_value(JsonWriter& w, const std::vector<X>& v) {
  w.begin_array();
  for (const auto& e : v) write_value(w, e);
  w.end_array();
}

template <Enum E>
void write_value(JsonWriter& w, E v) {
  // enum_text yields an empty text for a value with no declared word, so such a value prints as
  // "".
  w.string(enum_text(v));
}

template <class X>
void write_value(JsonWriter& w, const std::map<std::string, X>& v) {
  w.begin_object();
  // std::map iterates in key order, so keys print sorted.
  for (const auto& [k, e] : v) {
    w.key(k);
    write_value(w, e);
  }
  w.end_object();
}

template <Record T>
void write_value(JsonWriter& w, const T& v) {
  constexpr auto& d = desc_of<T>;
  w.begin_object();
  std::apply(
      [&](const auto&... f) {
        const auto one = [&](const auto& field) {
          const auto& m = v.*(field.member);
          using M = std::remove_cvref_t<decltype(m)>;
          if constexpr (is_optional<M>::value) {
            // Without omit_when_absent, an absent optional still gets its key, with null as the
            // value.
            if (!m && (field.flags & omit_when_absent)) return;
          }
          w.key(field.key);
          write_value(w, m);
        };
        (one(f), ...);
      },
      d.fields);
  // Other keys follow the declared members in key order, each value written from its stored text.
  if constexpr (d.others != nullptr) {
    for (const auto& [k, e] : v.*(d.others)) {
      w.key(k);
      w.value(e);
    }
  }
  w.end_object();
}

// One result document on standard output (compact, or two-space pretty).
template <class T>
[[nodiscard]] platform::WriteOutcome print_json(const T& value, bool pretty) {
  // The outcome of writing to standard output is returned and marked nodiscard, so callers must
  // look at it.
  return json::write_document(stdout, pretty, [&](JsonWriter& w) { write_value(w, value); });
}

// The compact text of a value (tests, request bodies).
template <class T>
std::string to_json_text(const T& value, bool pretty = false) {
  std::string out;
  {
    JsonWriter w(out, pretty);
    write_value(w, value);
  }
  return out;
}

}  // namespace brx::records
