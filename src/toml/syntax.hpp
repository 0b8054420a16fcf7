#pragma once
// What TOML itself allows, shared by the writer and by the reader's checks.

namespace brx::toml_text {

// A character of a bare key: A-Z a-z 0-9 _ -.
constexpr bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace brx::toml_text
