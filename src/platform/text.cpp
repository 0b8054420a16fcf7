/*
 * Converts between UTF-16 and UTF-8, and between UTF-8 text and filesystem paths. utf8_from_utf16
 * joins surrogate pairs into one code point and writes any lone surrogate through put_utf8 as
 * three bytes. utf16_from_utf8 decodes each multibyte sequence with read_sequence, which accepts
 * those three-byte surrogate forms, so a lone surrogate survives the round trip. path_of and
 * path_text choose at compile time between the narrow native form, copied byte for byte, and the
 * wide one, which goes through these conversions.
 */
#include "platform/text.hpp"

#include <type_traits>

namespace brx::platform {
namespace {

// Stands in for each byte that begins no valid sequence.
constexpr char16_t kReplacement = 0xFFFD;

// Encodes one code point of at most 0x10FFFF; for example, U+00E9 becomes 0xC3 0xA9.
void put_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_high(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code point of a sequence at s[i], surrogates included, and its length; 0 when
// the bytes there are no such sequence (too short, overlong, beyond U+10FFFF).
std::pair<char32_t, std::size_t> read_sequence(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // 0xC0 and 0xC1 can only start overlong forms, and a lead of 0xF5 or above would pass U+10FFFF,
  // so all of these fall to the else branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {0, 0};
  }
  // A sequence cut off by the end of the text is rejected.
  if (i + len > s.size()) return {0, 0};
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // min rejects overlong forms, for example E0 80 80, which decodes to 0. Surrogates in D800 to
  // DFFF are deliberately let through.
  if (cp < min || cp > 0x10FFFF) return {0, 0};
  return {cp, len};
}

}  // namespace

std::string utf8_from_utf16(std::u16string_view text) {
  std::string out;
  // The input size is only a lower bound on the output, since any unit above 0x7F takes two or
  // more bytes.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t u = text[i];
    // A high unit followed by a low one forms a pair. For example, D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    if (is_high(u) && i + 1 < text.size() && is_low(text[i + 1])) {
      put_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      put_utf8(out, u);  // an unpaired surrogate too: its three bytes
    }
  }
  return out;
}

std::u16string utf16_from_utf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out += static_cast<char16_t>(text[i++]);
      continue;
    }
    const auto [cp, len] = read_sequence(text, i);
    // Only the first byte is replaced before moving on by one, so the remaining bytes are judged
    // again. For example, a trailing E2 82 gives two U+FFFD.
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // Splits back into a pair. For example, 0x1F600 - 0x10000 = 0xF600 gives D83D from the top
      // ten bits and DE00 from the low ten.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);  // a surrogate's three bytes too
    }
    i += len;
  }
  return out;
}

std::filesystem::path path_of(std::string_view text) {
  if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
    return std::filesystem::path(std::string(text));
  } else {
    const std::u16string wide = utf16_from_utf8(text);
    // Each UTF-16 unit becomes one wchar_t.
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
  }
}

std::string path_text(const std::filesystem::path& path) {
  // Outside a template both branches are compiled on every system, so each is written
  // to compile with either kind of native string.
  const auto& native = path.native();
  if constexpr (std::is_same_v<std::filesystem::path::value_type, char>) {
    return std::string(native.begin(), native.end());
  } else {
    return utf8_from_utf16(std::u16string(native.begin(), native.end()));
  }
}

}  // namespace brx::platform
