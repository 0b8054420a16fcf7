/*
 * Turns bytes read whole into UTF-8 text, and reads standard input that way. read_stdin_text reads
 * up to the cap through platform::read_stream and hands the bytes to text_from_bytes. Each
 * failure, whether size, read or encoding, becomes an Args or Internal result, whose message
 * fault_text finishes.
 */
#include "input/stdin_text.hpp"

#include "input/caps.hpp"
#include "json/format.hpp"
#include "platform/files.hpp"

namespace brx::input {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

}  // namespace

std::expected<std::string, TextFault> text_from_bytes(std::string bytes) {
  // Neither mark can start UTF-8: naming the encoding refuses nothing that was text.
  if (bytes.starts_with(kUtf16LittleEndianMark) || bytes.starts_with(kUtf16BigEndianMark)) {
    return std::unexpected(TextFault::utf16);
  }
  if (!json::is_valid_utf8(bytes)) return std::unexpected(TextFault::not_utf8);
  // The check runs before the mark is dropped; the mark is itself valid UTF-8, so keeping it
  // through the check changes no verdict.
  if (bytes.starts_with(kUtf8Mark)) bytes.erase(0, kUtf8Mark.size());
  return bytes;
}

std::string_view fault_text(TextFault fault) {
  switch (fault) {
    case TextFault::utf16:
      return "内容是 UTF-16 编码，brx 只读 UTF-8；请另存为 UTF-8（有无 BOM 均可）后重试";
    case TextFault::not_utf8:
      break;
  }
  return kNotUtf8;
}

Result<std::string> read_stdin_text(std::size_t cap, std::FILE* in) {
  auto bytes = platform::read_stream(in, cap);
  if (!bytes) {
    if (bytes.error().fault == platform::ReadFault::too_big) {
      return args_error("读取 stdin 失败: " + caps::too_big_text(cap));
    }
    return internal_error("读取 stdin 失败: " + json::to_valid_utf8(bytes.error().message));
  }
  auto text = text_from_bytes(std::move(*bytes));
  if (!text) {
    const std::string message = "读取 stdin 失败: " + std::string(fault_text(text.error()));
    // Only the UTF-16 mark counts as the caller's doing; every other encoding fault is reported as
    // Internal.
    return text.error() == TextFault::utf16 ? args_error(message) : internal_error(message);
  }
  return std::move(*text);
}

}  // namespace brx::input
