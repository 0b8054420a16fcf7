#include "input/stdin_text.hpp"

#include "input/caps.hpp"
#include "json/format.hpp"
#include "platform/files.hpp"

namespace brx::input {

Result<std::string> read_stdin_text(std::size_t cap, std::FILE* in) {
  auto text = platform::read_stream(in, cap);
  if (!text) {
    if (text.error().fault == platform::ReadFault::too_big) {
      return args_error("读取 stdin 失败: " + caps::too_big_text(cap));
    }
    return internal_error("读取 stdin 失败: " + json::to_valid_utf8(text.error().message));
  }
  if (!json::is_valid_utf8(*text)) return internal_error(std::string("读取 stdin 失败: ") + kNotUtf8);
  return std::move(*text);
}

}  // namespace brx::input
