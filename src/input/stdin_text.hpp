#pragma once
// Standard input read whole as UTF-8 text, as every command that takes a body, a
// token, a memo or a definition from it does.
#include "error/cli_error.hpp"

#include <cstddef>
#include <cstdio>
#include <string>

namespace brx::input {

// What a read failure says of bytes that are not UTF-8.
inline constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

// Fails with Internal "读取 stdin 失败: …" when the input cannot be read or is not
// UTF-8, and with Args when it is longer than the cap (the caller gave too much).
// `in` is standard input but for tests.
Result<std::string> read_stdin_text(std::size_t cap, std::FILE* in = stdin);

}  // namespace brx::input
