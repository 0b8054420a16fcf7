/*
 * Splits another program's output into lines, cutting after each line feed, and marks each line as
 * valid UTF-8 or not. When only the output's tail was kept, the first line's leading continuation
 * bytes, three at most, are dropped if that leaves the line valid.
 */
#include "platform/output_lines.hpp"

#include "util/text.hpp"

namespace brx::platform {
namespace {

// A UTF-8 continuation byte has the bit pattern 10xxxxxx, that is 0x80 to 0xBF.
bool continues(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool is_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = text::decode_utf8(bytes, at).second;
    // A byte that begins no valid sequence is read as one byte of its own.
    if (n == 1 && static_cast<unsigned char>(bytes[at]) >= 0x80) return false;
    at += n;
  }
  return true;
}

std::vector<OutputLine> output_lines(std::string_view bytes, bool cut_at_start) {
  std::vector<OutputLine> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t feed = bytes.find('\n', at);
    const std::size_t end = feed == std::string_view::npos ? bytes.size() : feed + 1;
    std::string_view line = bytes.substr(at, end - at);
    bool utf8 = is_utf8(line);
    if (at == 0 && cut_at_start && !utf8) {
      std::size_t partial = 0;
      while (partial < 3 && partial < line.size() && continues(static_cast<unsigned char>(line[partial]))) ++partial;
      if (partial != 0 && is_utf8(line.substr(partial))) {
        line.remove_prefix(partial);
        utf8 = true;
      }
    }
    lines.push_back({line, utf8});
    at = end;
  }
  return lines;
}

}  // namespace brx::platform
