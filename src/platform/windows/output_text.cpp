#include "platform/output_text.hpp"

#include "platform/windows/code_page.hpp"
#include "platform/windows/wide.hpp"

#include <algorithm>

namespace brx::platform {
namespace win {
namespace {

int units(UINT code_page, DWORD flags, std::string_view bytes, wchar_t* out, int room) {
  return ::MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), out, room);
}

bool is_utf8(std::string_view bytes) {
  return bytes.empty() || units(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, nullptr, 0) > 0;
}

// Appends the bytes read in the code page; false, and nothing appended, when they do not
// all read (a character cut short included).
bool append_whole(std::wstring& text, UINT code_page, DWORD flags, std::string_view bytes) {
  const int n = units(code_page, flags, bytes, nullptr, 0);
  if (n <= 0) return false;
  const std::size_t at = text.size();
  text.resize(at + static_cast<std::size_t>(n));
  if (units(code_page, flags, bytes, text.data() + at, n) == n) return true;
  text.resize(at);
  return false;
}

// A line that does not read whole, character by character: the shortest run of bytes that
// reads as one, else U+FFFD for its first byte, and on from the next.
void append_by_character(std::wstring& text, UINT code_page, std::size_t longest, std::string_view line) {
  for (std::size_t at = 0; at < line.size();) {
    std::size_t taken = 0;
    for (std::size_t n = 1; n <= longest && at + n <= line.size() && taken == 0; ++n) {
      if (append_whole(text, code_page, MB_ERR_INVALID_CHARS, line.substr(at, n))) taken = n;
    }
    if (taken == 0) {
      text += L'\xFFFD';
      taken = 1;
    }
    at += taken;
  }
}

}  // namespace

UINT output_code_page() noexcept {
  if (const UINT console = ::GetConsoleOutputCP(); console != 0) return console;
  // By the locale's name: wine 8 does not take LOCALE_NAME_SYSTEM_DEFAULT here.
  wchar_t locale[LOCALE_NAME_MAX_LENGTH];
  if (::GetSystemDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH) == 0) return 0;
  DWORD code_page = 0;
  if (::GetLocaleInfoEx(locale, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                        reinterpret_cast<wchar_t*>(&code_page), sizeof code_page / sizeof(wchar_t)) == 0) {
    return 0;
  }
  return code_page;
}

std::string text_in_code_page(std::string_view bytes, UINT code_page, bool cut_at_start) {
  std::string_view deciding = bytes;
  const std::size_t first_end = bytes.find('\n');
  if (cut_at_start && first_end != std::string_view::npos && first_end + 1 < bytes.size()) {
    deciding = bytes.substr(first_end + 1);
  }
  CPINFO info{};
  if (code_page == 0 || code_page == CP_UTF8 || is_utf8(deciding) || !::GetCPInfo(code_page, &info)) {
    return std::string(bytes);
  }
  std::wstring text;
  // A few code pages (the ISO-2022 ones, say) cannot tell what does not read: the system's
  // own stand-ins then.
  if (units(code_page, MB_ERR_INVALID_CHARS, "a", nullptr, 0) == 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
    append_whole(text, code_page, 0, bytes);
    return narrow(text);
  }
  // A line feed is a character of its own in every code page a system writes in, so each
  // line reads alone: one that does not read whole costs a call per byte, the rest one call.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', at), bytes.size() - 1) + 1;
    const std::string_view line = bytes.substr(at, end - at);
    if (!append_whole(text, code_page, MB_ERR_INVALID_CHARS, line)) {
      append_by_character(text, code_page, info.MaxCharSize, line);
    }
    at = end;
  }
  return narrow(text);
}

}  // namespace win

std::string output_text(std::string_view bytes, bool cut_at_start) {
  return win::text_in_code_page(bytes, win::output_code_page(), cut_at_start);
}

}  // namespace brx::platform
