/*
 * Defines parse_value as a whole-text read into a generic json::Value.
 */
#include "records/read.hpp"

namespace brx::records {

std::expected<json::Value, std::string> parse_value(std::string_view text, json::Integers integers) {
  return read_text<json::Value>(text, integers);
}

}  // namespace brx::records
