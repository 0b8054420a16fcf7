#include "platform/output_lines.hpp"

namespace brx::platform {
namespace {

bool continues(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 sequence at bytes[at]; 0 when none begins there.
std::size_t sequence_length(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char b0 = byte(at);
  if (b0 < 0x80) return 1;
  std::size_t len = 0;
  // The range the second byte must fall in: it rules out what is overlong, a surrogate,
  // and what lies past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + len > bytes.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (!continues(byte(at + k))) return 0;
  }
  return len;
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = sequence_length(bytes, at);
    if (n == 0) return false;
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
