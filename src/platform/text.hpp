#pragma once
// Text at the system's edge. Inside, every text is UTF-8; Windows speaks UTF-16, in
// which a name or a value may hold a surrogate without its pair. Such a surrogate
// becomes the three bytes its number would take in UTF-8: no valid UTF-8 holds them,
// so every check for valid text refuses it, and the way back gives the very same
// UTF-16. Pure functions, the same on every system.
#include <filesystem>
#include <string>
#include <string_view>

namespace brx::platform {

// UTF-16 to UTF-8, an unpaired surrogate kept as its three bytes.
std::string utf8_from_utf16(std::u16string_view text);

// UTF-8 to UTF-16, the three bytes of a surrogate read back as it; any other byte
// that is not UTF-8 becomes U+FFFD.
std::u16string utf16_from_utf8(std::string_view text);

// A path from UTF-8 text, and a path's text as UTF-8, whatever the system's own form
// (the ANSI code page plays no part).
std::filesystem::path path_of(std::string_view text);
std::string path_text(const std::filesystem::path& path);

}  // namespace brx::platform
