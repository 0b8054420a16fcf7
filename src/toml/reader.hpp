#pragma once
// TOML documents read through the TOML library, whose failures are exceptions:
// here they become values, so none leaves this module.
#include <toml++/toml.h>

#include <expected>
#include <string>
#include <string_view>

namespace brx::toml_text {

// The root table of a whole TOML document, or a failure text that names the
// position of the fault: "<reason> (line L, column C)".
std::expected<toml::table, std::string> read_document(std::string_view text);

}  // namespace brx::toml_text
