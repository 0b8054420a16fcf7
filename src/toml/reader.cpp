#include "toml/reader.hpp"

#include <exception>

namespace brx::toml_text {

std::expected<toml::table, std::string> read_document(std::string_view text) {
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
