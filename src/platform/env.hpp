#pragma once
// Environment variables as raw bytes; whether a value is valid text is the caller's test.
#include <optional>
#include <string>

namespace brx::platform {

// The value of a variable, or nothing when it is not set (set but empty is "").
std::optional<std::string> get_env(const char* name);

void set_env(const char* name, const std::string& value);
void unset_env(const char* name);

}  // namespace brx::platform
