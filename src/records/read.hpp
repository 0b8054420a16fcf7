/*
 * Reads JSON into typed values through one overload set of read_into. Most overloads first peek at
 * the next value's kind and fail with the expected type's name before consuming anything. Records
 * are driven by their compile-time field table: the object form matches keys by name, rejects
 * duplicates and checks required fields once the object closes, while the array form fills fields
 * by position. Lists grow only in steps that the source's room bound grants, and optionals, maps
 * and lists recurse back into the same set for their elements. read_text and read_value wrap a
 * source, demand that the value fill it, and keep only the failure message.
 */
#pragma once
// Reading of declared records, lists and scalars by the shared rules, over any
// source: TextSource over a whole body (positions appended), TextSource over a
// sorted text in Mode::value (an envelope's data, read as its generic value), or
// ValueSource over a generic value itself.
#include "json/format.hpp"
#include "json/text_source.hpp"
#include "json/value_source.hpp"
#include "records/record.hpp"
#include "records/timestamp.hpp"

#include <expected>
#include <limits>
#include <utility>

namespace brx::records {

using json::Kind;
using json::ReadError;
using Status = std::expected<void, ReadError>;

// Every overload is declared before any is defined, so each body can call overloads defined later,
// including recursive ones such as a list of optional records. For built-in and std types,
// argument-dependent lookup at instantiation would not find them.
template <class Src>
Status read_into(Src& s, std::string& out, unsigned flags);
template <class Src>
Status read_into(Src& s, bool& out, unsigned flags);
template <class Src, class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
Status read_into(Src& s, I& out, unsigned flags);
template <class Src>
Status read_into(Src& s, double& out, unsigned flags);
template <class Src>
Status read_into(Src& s, json::Number& out, unsigned flags);
template <class Src>
Status read_into(Src& s, Timestamp& out, unsigned flags);
template <class Src>
Status read_into(Src& s, json::Value& out, unsigned flags);
template <class Src>
Status read_into(Src& s, json::ValueText& out, unsigned flags);
template <class Src>
Status read_into(Src& s, json::ListText& out, unsigned flags);
template <class Src, class X>
Status read_into(Src& s, std::vector<X>& out, unsigned flags);
template <class Src, class X>
Status read_into(Src& s, std::optional<X>& out, unsigned flags);
template <class Src, Record T>
Status read_into(Src& s, T& out, unsigned flags);
template <class Src, Enum E>
Status read_into(Src& s, E& out, unsigned flags);
template <class Src, class X>
Status read_into(Src& s, std::map<std::string, X>& out, unsigned flags);

namespace detail {

// Builds failure texts such as "duplicate field `status`" from a phrase and a key.
inline std::string quoted_key(std::string_view what, std::string_view key) {
  std::string m(what);
  m += " `";
  m += key;
  m += "`";
  return m;
}

// Only peeks, so nothing is consumed. A failed peek passes its own error through, and a different
// kind becomes the source's invalid-type failure naming exp.
template <class Src>
Status expect_kind(Src& s, Kind want, std::string_view exp) {
  auto k = s.peek();
  if (!k) return std::unexpected(k.error());
  if (*k != want) return std::unexpected(s.invalid_type(exp));
  return {};
}

// Names the integer type in failure texts. std::uint64_t reads as "usize" when the field carries
// as_usize, and any integer type not listed here, such as std::int16_t, stops compilation.
template <class I>
constexpr std::string_view int_name(unsigned flags) {
  if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<I, std::uint64_t>) return (flags & as_usize) ? "usize" : "u64";
  else if constexpr (std::is_same_v<I, std::int64_t>) return "i64";
  else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  else static_assert(sizeof(I) == 0, "unsupported integer member");
}

}  // namespace detail

template <class Src>
Status read_into(Src& s, std::string& out, unsigned) {
  if (auto r = detail::expect_kind(s, Kind::String, "a string"); !r) return r;
  auto t = s.take_string();
  if (!t) return std::unexpected(t.error());
  out = std::move(*t);
  return {};
}

// The text is kept as received; normalisation to UTC+8 happens only when printing.
template <class Src>
Status read_into(Src& s, Timestamp& out, unsigned flags) {
  return read_into(s, out.text, flags);
}

template <class Src>
Status read_into(Src& s, bool& out, unsigned) {
  if (auto r = detail::expect_kind(s, Kind::Bool, "a boolean"); !r) return r;
  auto b = s.take_bool();
  if (!b) return std::unexpected(b.error());
  out = *b;
  return {};
}

template <class Src, class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
Status read_into(Src& s, I& out, unsigned flags) {
  const std::string_view name = detail::int_name<I>(flags);
  if (auto r = detail::expect_kind(s, Kind::Number, name); !r) return r;
  auto n = s.take_number();
  if (!n) return std::unexpected(n.error());
  // Failure texts read like "invalid value: <number>, expected u8", with the number described by
  // json::describe_number.
  const auto fail = [&](std::string_view what) {
    return std::unexpected(
        s.fail(std::string(what) + ": " + json::describe_number(*n) + ", expected " + std::string(name)));
  };
  // A number held as float is rejected as the wrong type and is never converted to an integer.
  if (n->is_float()) return fail("invalid type");
  if (const auto* u = std::get_if<std::uint64_t>(&n->v)) {
    // Example: 300 held as std::uint64_t and read into std::uint8_t exceeds its maximum of 255 and
    // fails with "invalid value"; 255 passes.
    if (*u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return fail("invalid value");
    out = static_cast<I>(*u);
    return {};
  }
  // Floats and std::uint64_t were handled above, so the number is read as its std::int64_t
  // alternative.
  const auto i = std::get<std::int64_t>(n->v);
  // An unsigned target fails on any number held in this alternative.
  if constexpr (std::is_unsigned_v<I>) {
    return fail("invalid value");
  } else {
    // For a signed target such as std::int32_t, -2147483649 is below the minimum and fails with
    // "invalid value".
    if (i < std::numeric_limits<I>::min()) return fail("invalid value");
    out = static_cast<I>(i);
    return {};
  }
}

template <class Src>
Status read_into(Src& s, double& out, unsigned) {
  if (auto r = detail::expect_kind(s, Kind::Number, "f64"); !r) return r;
  auto n = s.take_number();
  if (!n) return std::unexpected(n.error());
  // Whichever alternative the number holds is converted with static_cast, so an integer beyond
  // 2^53 arrives rounded to the nearest double.
  out = std::visit([](auto x) { return static_cast<double>(x); }, n->v);
  return {};
}

template <class Src>
Status read_into(Src& s, json::Number& out, unsigned) {
  if (auto r = detail::expect_kind(s, Kind::Number, "a JSON number"); !r) return r;
  auto n = s.take_number();
  if (!n) return std::unexpected(n.error());
  // Kept exactly as read, in whichever alternative, with no range check.
  out = *n;
  return {};
}

template <class Src>
Status read_into(Src& s, json::Value& out, unsigned) {
  // No kind is checked first; take_any decides what it accepts.
  auto v = s.take_any();
  if (!v) return std::unexpected(v.error());
  out = std::move(*v);
  return {};
}

template <class Src>
Status read_into(Src& s, json::ValueText& out, unsigned) {
  std::string text;
  // No kind check here either; a failure from take_sorted is returned as is.
  if (auto r = s.take_sorted(text); !r) return r;
  out = json::ValueText::sorted(std::move(text));
  return {};
}

// Read as a list of ValueText would be: the same failures, the same text.
template <class Src>
Status read_into(Src& s, json::ListText& out, unsigned flags) {
  if (auto r = detail::expect_kind(s, Kind::Array, "a sequence"); !r) return r;
  return read_into(s, out.items, flags);
}

template <class Src, class X>
Status read_into(Src& s, std::optional<X>& out, unsigned flags) {
  auto k = s.peek();
  if (!k) return std::unexpected(k.error());
  // A null resets the optional and is still consumed through take_null.
  if (*k == Kind::Null) {
    out.reset();
    return s.take_null();
  }
  // Any other kind emplaces a default X and reads into it. On failure the optional stays engaged,
  // holding whatever was read so far.
  out.emplace();
  return read_into(s, *out, flags);
}

namespace detail {

// A sequence read element by element into a list of X: whenever the elements fill the
// list's room, the room of twice as many X is taken from the source's bound and given to
// `grow`; `next` reads one element.
template <class X, class Src, class Grow, class Next>
Status read_sequence(Src& s, std::size_t room, Grow&& grow, Next&& next) {
  if (auto r = expect_kind(s, Kind::Array, "a sequence"); !r) return r;
  if (auto r = s.begin_array(); !r) return r;
  // held counts the elements already read. Room is checked before each new element is read, so the
  // list never holds more than the room last granted.
  for (std::size_t held = 0;; ++held) {
    auto more = s.next_element();
    if (!more) return std::unexpected(more.error());
    // False means the closing bracket was reached; an empty array returns here without asking for
    // any room.
    if (!*more) return {};
    if (held == room) {
      // The source's bound decides each step. Example: with room 4 and a fifth element arriving,
      // the read stops with "invalid length more than 4, ..." when the bound refuses.
      const auto more_room = s.room.grow(room, sizeof(X));
      if (!more_room) {
        return std::unexpected(
            s.fail("invalid length more than " + std::to_string(held) + ", more elements than a sequence may hold"));
      }
      room = *more_room;
      grow(room);
    }
    if (auto r = next(); !r) return r;
  }
}

}  // namespace detail

template <class Src, class X>
Status read_into(Src& s, std::vector<X>& out, unsigned flags) {
  // clear keeps the capacity, so the first room is whatever the vector already had. A fresh vector
  // starts at 0 and asks the bound before its first element.
  out.clear();
  // Grown here, not by the vector itself, so that every step of its room is checked.
  return detail::read_sequence<X>(
      s, out.capacity(), [&](std::size_t room) { out.reserve(room); },
      [&] {
        // Each element is default-constructed in place before being read. A failure leaves the
        // partly read element as the last one in out.
        out.emplace_back();
        return read_into(s, out.back(), flags);
      });
}

// A sequence read exactly as into a std::vector<X> (the same failures, the same room
// taken from the source's bound), each element handed to `take` instead of being held:
// for a reader that keeps only part of each element of a long list.
template <class X, class Src, class Take>
Status read_each(Src& s, unsigned flags, Take&& take) {
  // Room starts at 0 and grow does nothing, yet the bound is still charged at every step, so a
  // long list fails at the same length it would in a fresh vector.
  return detail::read_sequence<X>(
      s, 0, [](std::size_t) {},
      [&]() -> Status {
        // Each element starts from a value-initialised X, so nothing carries over from the element
        // before.
        X element{};
        if (auto r = read_into(s, element, flags); !r) return r;
        take(std::move(element));
        return {};
      });
}

namespace detail {

template <class T>
constexpr auto keys_of() {
  constexpr auto& d = desc_of<T>;
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
                    d.fields);
}

template <class T, std::size_t I = 0, class Src>
Status read_field(std::size_t idx, Src& s, T& out) {
  constexpr auto& d = desc_of<T>;
  if constexpr (I < d.size) {
    if (idx == I) {
      constexpr auto f = std::get<I>(d.fields);
      return read_into(s, out.*(f.member), f.flags);
    }
    return read_field<T, I + 1>(idx, s, out);
  } else {
    return {};
  }
}

template <class T, std::size_t I = 0>
constexpr Presence presence_at(std::size_t idx) {
  constexpr auto& d = desc_of<T>;
  if constexpr (I < d.size) {
    return idx == I ? std::get<I>(d.fields).presence : presence_at<T, I + 1>(idx);
  } else {
    return Presence::required;
  }
}

template <class T, std::size_t I = 0>
constexpr unsigned flags_at(std::size_t idx) {
  constexpr auto& d = desc_of<T>;
  if constexpr (I < d.size) {
    return idx == I ? std::get<I>(d.fields).flags : flags_at<T, I + 1>(idx);
  } else {
    return 0;
  }
}

template <class T>
std::string length_description() {
  constexpr auto& d = desc_of<T>;
  std::string m = "struct ";
  m += d.name;
  m += " with ";
  m += std::to_string(d.size);
  m += d.size == 1 ? " element" : " elements";
  return m;
}

template <class T, class Src>
Status read_object_form(Src& s, T& out) {
  constexpr auto& d = desc_of<T>;
  static constexpr auto keys = keys_of<T>();
  if (auto r = s.begin_object(); !r) return r;
  // seen[i] marks field i as read once. It catches duplicates and, after the loop, missing
  // required fields.
  std::array<bool, d.size> seen{};
  for (;;) {
    auto key = s.next_key();
    if (!key) return std::unexpected(key.error());
    // An empty key result means the object has closed.
    if (!*key) break;
    const std::string& k = **key;
    std::size_t idx = d.size;
    // Keys are matched by a linear scan; idx stays d.size for an undeclared key.
    for (std::size_t i = 0; i < d.size; ++i) {
      if (keys[i] == k) {
        idx = i;
        break;
      }
    }
    if (idx < d.size) {
      // A second occurrence of a declared key fails at once, before its value is read.
      if (seen[idx]) return std::unexpected(s.fail(quoted_key("duplicate field", k)));
      seen[idx] = true;
      if (auto r = s.colon(); !r) return r;
      if (auto r = read_field<T>(idx, s, out); !r) return r;
      continue;
    }
    if (auto r = s.colon(); !r) return r;
    // Undeclared keys go into the others map as value text, a later repeat replacing an earlier
    // one, or are skipped unread when the record keeps no others.
    if constexpr (d.others != nullptr) {
      json::ValueText v;
      if (auto r = read_into(s, v, 0); !r) return r;
      (out.*(d.others)).insert_or_assign(k, std::move(v));
    } else {
      if (auto r = s.skip(); !r) return r;
    }
  }
  // Only required fields must have been seen. Unseen optional and defaulted fields keep whatever
  // out held before, which is a default-constructed value when reached through read_whole, a list,
  // a map or an optional.
  for (std::size_t i = 0; i < d.size; ++i) {
    if (!seen[i] && presence_at<T>(i) == Presence::required) {
      return std::unexpected(s.fail(quoted_key("missing field", keys[i])));
    }
  }
  return {};
}

template <class T, class Src>
Status read_array_form(Src& s, T& out) {
  constexpr auto& d = desc_of<T>;
  if (auto r = s.begin_array(); !r) return r;
  bool closed = false;
  for (std::size_t i = 0; i < d.size; ++i) {
    // Once the array has closed, next_element is not called again, and every later field goes only
    // through the presence checks.
    if (!closed) {
      auto more = s.next_element();
      if (!more) return std::unexpected(more.error());
      closed = !*more;
    }
    if (closed) {
      const Presence p = presence_at<T>(i);
      // Defaulted fields, and optional fields flagged may_leave_out, may be cut off the end; any
      // other short array fails. Example: for a 3-field record whose second field is required, [x]
      // closes at i = 1 and fails with "invalid length 1, expected struct ... with 3 elements".
      if (p == Presence::defaulted) continue;
      if (p == Presence::optional && (flags_at<T>(i) & may_leave_out)) continue;
      return std::unexpected(
          s.fail("invalid length " + std::to_string(i) + ", expected " + length_description<T>()));
    }
    if (auto r = read_field<T>(i, s, out); !r) return r;
  }
  // Every field was read without seeing the close, so end_record_array finishes the array.
  if (!closed) return s.end_record_array();
  return {};
}

}  // namespace detail

template <class Src, Record T>
Status read_into(Src& s, T& out, unsigned) {
  constexpr auto& d = desc_of<T>;
  auto k = s.peek();
  if (!k) return std::unexpected(k.error());
  if (*k == Kind::Object) return detail::read_object_form(s, out);
  // An array is accepted only when the record keeps no others map, since positions leave no place
  // for undeclared keys. Any other kind fails naming "struct" and the record's name.
  if (*k == Kind::Array && d.others == nullptr) return detail::read_array_form(s, out);
  return std::unexpected(s.invalid_type("struct " + std::string(d.name)));
}

namespace detail {

// "unknown variant `x`, expected `a` or `b`" (one of `a`, `b`, `c` for more).
template <Enum E>
std::string unknown_variant(std::string_view got) {
  constexpr auto& d = enum_desc_of<E>;
  std::string m = "unknown variant `";
  m += got;
  m += "`, expected ";
  // Examples: 2 words give "expected `a` or `b`", 3 words give "expected one of `a`, `b`, `c`",
  // and 1 word gives "expected `a`".
  if (d.words.size() > 2) m += "one of ";
  for (std::size_t i = 0; i < d.words.size(); ++i) {
    if (i > 0) m += d.words.size() == 2 ? " or " : ", ";
    m += "`";
    m += d.words[i].text;
    m += "`";
  }
  return m;
}

template <Enum E>
std::optional<E> find_word(std::string_view text) {
  // Returns the first word whose text matches exactly, case included.
  for (const auto& w : enum_desc_of<E>.words) {
    if (w.text == text) return w.value;
  }
  return std::nullopt;
}

}  // namespace detail

// A word is read from its text, or from an object whose only key is the text and
// whose value is null.
template <class Src, Enum E>
Status read_into(Src& s, E& out, unsigned) {
  const std::string expected = "enum " + std::string(enum_desc_of<E>.name);
  auto k = s.peek();
  if (!k) return std::unexpected(k.error());
  // Only a string or an object can hold a word; any other kind fails naming "enum" and the enum's
  // name.
  if (*k != Kind::String && *k != Kind::Object) return std::unexpected(s.invalid_type(expected));
  const bool object_form = *k == Kind::Object;
  std::string text;
  if (object_form) {
    if (auto r = s.begin_object(); !r) return r;
    auto key = s.next_key();
    if (!key) return std::unexpected(key.error());
    // An empty object has no word to read and fails as an invalid map.
    if (!*key) return std::unexpected(s.fail("invalid type: map, expected " + expected));
    text = std::move(**key);
  } else {
    auto t = s.take_string();
    if (!t) return std::unexpected(t.error());
    text = std::move(*t);
  }
  const auto found = detail::find_word<E>(text);
  // The word is checked before the object's value is read, so an unknown key fails with the
  // variant list even if its value is malformed.
  if (!found) return std::unexpected(s.fail(detail::unknown_variant<E>(text)));
  out = *found;
  if (!object_form) return {};
  if (auto r = s.colon(); !r) return r;
  // The word's value must be null: {"allow":null} is accepted, while {"allow":1} fails naming
  // "unit variant".
  if (auto r = detail::expect_kind(s, Kind::Null, "unit variant"); !r) return r;
  if (auto r = s.take_null(); !r) return r;
  auto more = s.next_key();
  if (!more) return std::unexpected(more.error());
  // A second key fails as "invalid length 2"; by then the first key's word is already stored in
  // out.
  if (*more) return std::unexpected(s.fail("invalid length 2, expected map with a single key"));
  return {};
}

// A map from text keys; a key given twice keeps its last value.
template <class Src, class X>
Status read_into(Src& s, std::map<std::string, X>& out, unsigned flags) {
  if (auto r = detail::expect_kind(s, Kind::Object, "a map"); !r) return r;
  if (auto r = s.begin_object(); !r) return r;
  // out is cleared only after the kind check and the opening brace succeed, so a value of the
  // wrong kind leaves the previous entries in place.
  out.clear();
  for (;;) {
    auto key = s.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) return {};
    if (auto r = s.colon(); !r) return r;
    // Each value is read into a fresh X with the map's flags, then moved in. On failure out keeps
    // the entries read so far.
    X value{};
    if (auto r = read_into(s, value, flags); !r) return r;
    out.insert_or_assign(std::move(**key), std::move(value));
  }
}

namespace detail {

// T from the whole of the source: its value, then nothing but white space.
template <class T, class Src>
std::expected<T, std::string> read_whole(Src& s) {
  // Starts from a value-initialised T, so fields the text leaves out hold their defaults.
  T out{};
  // Only the message survives; the rest of ReadError is dropped.
  if (auto r = read_into(s, out, 0); !r) return std::unexpected(std::move(r.error().message));
  // finish runs only after a successful read.
  if (auto r = s.finish(); !r) return std::unexpected(std::move(r.error().message));
  return out;
}

}  // namespace detail

// Reads a whole JSON text as T; the failure text ends with its position.
template <class T>
std::expected<T, std::string> read_text(std::string_view text, json::Integers integers = json::Integers::widen) {
  json::TextSource s(text, integers);
  return detail::read_whole<T>(s);
}

// Reads T from a generic value, which is consumed.
template <class T>
std::expected<T, std::string> read_value(json::Value value) {
  json::ValueSource s(value);
  return detail::read_whole<T>(s);
}

// Reads T from a generic value held as text, exactly as from the value itself.
template <class T>
std::expected<T, std::string> read_value(const json::ValueText& value) {
  json::TextSource s(value.text(), json::Integers::widen, json::Mode::value);
  return detail::read_whole<T>(s);
}

// A whole JSON text as a generic value.
std::expected<json::Value, std::string> parse_value(std::string_view text,
                                                    json::Integers integers = json::Integers::widen);

}  // namespace brx::records
