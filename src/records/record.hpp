#pragma once
// Records are declared once: a struct plus one field table (key, member,
// presence, flags). The same table drives text reading, value reading and
// printing, so no record has a reader or writer of its own.
//
//   struct TriggerAck { std::string fcRunId; std::string status; std::optional<std::string> routeCode; };
//   BRX_RECORD(TriggerAck,
//       req("fcRunId", &TriggerAck::fcRunId),
//       req("status", &TriggerAck::status),
//       opt("routeCode", &TriggerAck::routeCode, omit_when_absent));
//
// The macro goes in the record's own namespace; lookup finds the table by ADL.
#include "json/value.hpp"
#include "json/value_text.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace brx::records {

enum class Presence { required, optional, defaulted };

// Field flags.
inline constexpr unsigned omit_when_absent = 1;  // an absent optional member prints no key at all
inline constexpr unsigned may_leave_out = 2;     // an optional member that may be missing from the array form
inline constexpr unsigned as_usize = 4;          // an unsigned machine word: failures name it "usize"

using OtherKeysMap = std::map<std::string, json::ValueText>;

template <class T>
struct is_optional : std::false_type {};
template <class X>
struct is_optional<std::optional<X>> : std::true_type {};
template <class T>
struct is_list : std::false_type {};
template <class X>
struct is_list<std::vector<X>> : std::true_type {};
template <class T>
struct is_map : std::false_type {};
template <class X>
struct is_map<std::map<std::string, X>> : std::true_type {};

template <class T, class M>
struct Field {
  using Record = T;
  using Member = M;
  std::string_view key;
  M T::*member;
  Presence presence;
  unsigned flags;
};

template <class T, class M>
consteval Field<T, M> req(std::string_view key, M T::*member, unsigned flags = 0) {
  return {key, member, Presence::required, flags};
}
template <class T, class M>
consteval Field<T, M> def(std::string_view key, M T::*member, unsigned flags = 0) {
  return {key, member, Presence::defaulted, flags};
}
template <class T, class M>
  requires is_optional<M>::value
consteval Field<T, M> opt(std::string_view key, M T::*member, unsigned flags = 0) {
  return {key, member, Presence::optional, flags};
}

template <class T, class Fields>
struct RecordDesc {
  std::string_view name;
  OtherKeysMap T::*others;  // null when the record keeps no other keys
  Fields fields;
  static constexpr std::size_t size = std::tuple_size_v<Fields>;
};

// The record's name in failure texts: a class template's arguments are left off,
// so every Page<X> reads as "struct Page".
consteval std::string_view record_name(std::string_view spelled) {
  return spelled.substr(0, spelled.find('<'));
}

template <class T, class... F>
consteval auto describe(std::string_view name, OtherKeysMap T::*others, F... fields) {
  static_assert((std::is_same_v<typename F::Record, T> && ...), "every field must belong to the record");
  return RecordDesc<T, std::tuple<F...>>{name, others, std::tuple<F...>{fields...}};
}

template <class T>
concept Record = requires { brx_record_desc(static_cast<const T*>(nullptr)); };

template <Record T>
inline constexpr auto desc_of = brx_record_desc(static_cast<const T*>(nullptr));

}  // namespace brx::records

// Declares the field table of record T; place it in T's namespace. For a class
// template, put the template head before the macro:
//   template <class Item>
//   BRX_RECORD(Page<Item>, req("items", &Page<Item>::items))
#define BRX_RECORD(T, ...)                                                                 \
  consteval auto brx_record_desc(const T*) {                                               \
    using namespace ::brx::records;                                                        \
    return ::brx::records::describe<T>(::brx::records::record_name(#T),                    \
                                       nullptr __VA_OPT__(, ) __VA_ARGS__);                \
  }

// The same for a record that keeps every undeclared member in OTHERS (object form only).
#define BRX_RECORD_WITH_OTHERS(T, OTHERS, ...)                                             \
  consteval auto brx_record_desc(const T*) {                                               \
    using namespace ::brx::records;                                                        \
    return ::brx::records::describe<T>(::brx::records::record_name(#T),                    \
                                       &T::OTHERS __VA_OPT__(, ) __VA_ARGS__);             \
  }

// A closed set of words read and printed as text, declared once like a record:
//   enum class WritePolicy : std::uint8_t { deny, allow };
//   BRX_ENUM(WritePolicy, word("deny", WritePolicy::deny), word("allow", WritePolicy::allow))
// The order of the words is the order "unknown variant" failures list them in.
namespace brx::records {

template <class E>
struct Word {
  std::string_view text;
  E value;
};

template <class E, std::size_t N>
struct EnumDesc {
  std::string_view name;
  std::array<Word<E>, N> words;
};

template <class E>
consteval Word<E> word(std::string_view text, E value) {
  return {text, value};
}

template <class E, class... W>
consteval auto describe_enum(std::string_view name, W... words) {
  static_assert((std::is_same_v<W, Word<E>> && ...), "every word must belong to the enum");
  return EnumDesc<E, sizeof...(W)>{name, {words...}};
}

template <class E>
concept Enum = std::is_enum_v<E> && requires { brx_enum_desc(static_cast<const E*>(nullptr)); };

template <Enum E>
inline constexpr auto enum_desc_of = brx_enum_desc(static_cast<const E*>(nullptr));

template <Enum E>
constexpr std::string_view enum_text(E e) {
  for (const auto& w : enum_desc_of<E>.words) {
    if (w.value == e) return w.text;
  }
  return {};
}

}  // namespace brx::records

#define BRX_ENUM(E, ...)                                          \
  consteval auto brx_enum_desc(const E*) {                        \
    using namespace ::brx::records;                               \
    return ::brx::records::describe_enum<E>(#E, __VA_ARGS__);     \
  }
