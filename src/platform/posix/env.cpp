/*
 * Reads, sets and removes environment variables through the C library.
 */
#include "platform/env.hpp"

#include <cstdlib>

namespace brx::platform {

std::optional<std::string> get_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

// Overwrites any value already set. A failure of setenv is not reported.
void set_env(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

void unset_env(const char* name) { ::unsetenv(name); }

}  // namespace brx::platform
