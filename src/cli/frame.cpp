/*
 * Quotes a list of texts as one compact JSON array string.
 */
#include "cli/frame.hpp"

namespace brx::cli {

std::string expect_string_array(const std::vector<std::string>& values) { return records::to_json_text(values); }

}  // namespace brx::cli
