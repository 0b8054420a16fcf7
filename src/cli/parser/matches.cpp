/*
 * Typed lookups over parsed values, which are stored per id in a map of variants. Each getter
 * returns nullopt when the id is absent or holds a different alternative from the one asked for,
 * so u32 on a text value gives nullopt rather than a conversion. Repeated arguments build up
 * through append into a vector of strings, which texts and paths read back.
 */
#include "cli/parser/matches.hpp"

#include "platform/text.hpp"

namespace brx::cli::parser {
namespace {

template <class T>
std::optional<T> get_as(const Matches& m, std::string_view id) {
  const Value* v = m.find(id);
  if (v == nullptr) return std::nullopt;
  if (const T* x = std::get_if<T>(v)) return *x;
  return std::nullopt;
}

}  // namespace

const Value* Matches::find(std::string_view id) const {
  auto it = values_.find(id);
  return it == values_.end() ? nullptr : &it->second;
}

// The first append for an id creates an empty list. If the id already holds a single non-list
// value, the new text is dropped.
void Matches::append(std::string_view id, std::string text) {
  auto it = values_.find(id);
  if (it == values_.end()) it = values_.emplace(std::string(id), std::vector<std::string>{}).first;
  if (auto* list = std::get_if<std::vector<std::string>>(&it->second)) list->push_back(std::move(text));
}

std::optional<bool> Matches::flag(std::string_view id) const { return get_as<bool>(*this, id); }
std::optional<std::string> Matches::text(std::string_view id) const { return get_as<std::string>(*this, id); }
std::optional<std::uint32_t> Matches::u32(std::string_view id) const { return get_as<std::uint32_t>(*this, id); }
std::optional<std::uint8_t> Matches::u8(std::string_view id) const { return get_as<std::uint8_t>(*this, id); }
std::optional<double> Matches::f64(std::string_view id) const { return get_as<double>(*this, id); }

// Reads the same string alternative as text and converts it through path_of.
std::optional<std::filesystem::path> Matches::path(std::string_view id) const {
  auto t = text(id);
  if (!t) return std::nullopt;
  return platform::path_of(*t);
}

std::vector<std::string> Matches::texts(std::string_view id) const {
  // An absent repeated argument reads as an empty list, as Count::Repeated promises.
  return get_as<std::vector<std::string>>(*this, id).value_or(std::vector<std::string>{});
}

std::vector<std::filesystem::path> Matches::paths(std::string_view id) const {
  std::vector<std::filesystem::path> out;
  for (auto& t : texts(id)) out.push_back(platform::path_of(t));
  return out;
}

// Returns the text up to the first newline, minus one trailing '\r': "a\r\nb" gives "a". Text with
// no newline comes back whole, including any '\r'.
std::string_view first_line(std::string_view text) {
  auto nl = text.find('\n');
  if (nl == std::string_view::npos) return text;
  auto line = text.substr(0, nl);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace brx::cli::parser
