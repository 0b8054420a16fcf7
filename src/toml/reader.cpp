#include "toml/reader.hpp"

#include "toml/traps.hpp"
#include "util/text.hpp"

#include <cstddef>
#include <exception>
#include <string>

namespace brx::toml_text {
namespace {

// "(line L, column C)" as the library counts them: from 1, columns in characters.
std::string position(std::string_view s, std::size_t index) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < index;) {
    const auto [cp, n] = text::decode_utf8(s, i);
    if (cp == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
    i += n;
  }
  return "(line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

}  // namespace

std::expected<toml::table, std::string> read_document(std::string_view text) {
  if (const auto trap = find_trap(text)) {
    const std::string saw = trap->at < text.size()
                                ? text::debug_quote(text.substr(trap->at, text::decode_utf8(text, trap->at).second))
                                : std::string("the end of the text");
    return std::unexpected("Error while parsing " + std::string(trap->reason) + ", saw " + saw + " " +
                           position(text, trap->at));
  }
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    const auto& at = e.source().begin;
    return std::unexpected(std::string(e.description()) + " (line " + std::to_string(at.line) + ", column " +
                           std::to_string(at.column) + ")");
  } catch (const std::exception& e) {
    // Anything else the library throws (memory exhausted while building the
    // table) is still a document that could not be read.
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace brx::toml_text
