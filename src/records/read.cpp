#include "records/read.hpp"

namespace brx::records {

std::expected<json::Value, std::string> parse_value(std::string_view text) {
  return read_text<json::Value>(text);
}

}  // namespace brx::records
