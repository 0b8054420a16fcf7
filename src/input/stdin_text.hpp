#pragma once
// Standard input read whole as UTF-8 text, as every command that takes a body, a
// token, a memo or a definition from it does; and the rule by which any bytes read
// whole, standard input or a file the user named, become that text.
#include "error/cli_error.hpp"

#include <cstddef>
#include <cstdio>
#include <expected>
#include <string>
#include <string_view>

namespace brx::input {

// What a read failure says of bytes that are not UTF-8.
inline constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

enum class TextFault {
  utf16,     // starts with a UTF-16 byte-order mark: the user's file, saved so, not a read failure
  not_utf8,  // any other byte sequence that is not UTF-8
};

// Windows editors start a UTF-8 file with a byte-order mark, which is no part of what
// the user wrote: one leading mark is dropped, before anything looks at the text. A
// mark further on is the text's own and stays.
std::expected<std::string, TextFault> text_from_bytes(std::string bytes);

// What a fault says after "读取 … 失败: ".
std::string_view fault_text(TextFault fault);

// Fails with Args "读取 stdin 失败: …" when the input is longer than the cap or is
// UTF-16 (the caller gave it so), and with Internal when it cannot be read or is not
// UTF-8 otherwise. The cap counts the bytes read, a byte-order mark among them.
// `in` is standard input but for tests.
Result<std::string> read_stdin_text(std::size_t cap, std::FILE* in = stdin);

}  // namespace brx::input
