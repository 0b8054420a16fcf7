#pragma once
// Whether a TOML value read back holds exactly what a JSON value held: the same
// keys, the same values and the same kinds (a JSON integer an integer, a JSON
// float a float of the same bits, -0.0 included).
#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include <optional>
#include <string>

namespace brx::test {

// Nothing when they match; otherwise where the first difference sits and what it is.
std::optional<std::string> toml_difference(const nlohmann::json& expected, const toml::node& got);

}  // namespace brx::test
