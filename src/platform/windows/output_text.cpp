#include "platform/output_text.hpp"

#include "platform/output_lines.hpp"
#include "platform/windows/code_page.hpp"
#include "platform/windows/wide.hpp"

namespace brx::platform {
namespace win {
namespace {

int units(UINT code_page, DWORD flags, std::string_view bytes, wchar_t* out, int room) {
  return ::MultiByteToWideChar(code_page, flags, bytes.data(), static_cast<int>(bytes.size()), out, room);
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

// The system locale's code page of the kind asked (LOCALE_IDEFAULTCODEPAGE for the OEM
// one), by the locale's name: wine 8 does not take LOCALE_NAME_SYSTEM_DEFAULT here.
UINT locale_code_page(LCTYPE kind) noexcept {
  wchar_t locale[LOCALE_NAME_MAX_LENGTH];
  if (::GetSystemDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH) == 0) return 0;
  DWORD code_page = 0;
  if (::GetLocaleInfoEx(locale, kind | LOCALE_RETURN_NUMBER, reinterpret_cast<wchar_t*>(&code_page),
                        sizeof code_page / sizeof(wchar_t)) == 0) {
    return 0;
  }
  return code_page;
}

}  // namespace

CodePages system_code_pages() noexcept {
  return {::GetConsoleOutputCP(), locale_code_page(LOCALE_IDEFAULTCODEPAGE),
          locale_code_page(LOCALE_IDEFAULTANSICODEPAGE)};
}

UINT writer_code_page(WriterText writer, const CodePages& pages) noexcept {
  switch (writer) {
    case WriterText::Console:
      return pages.console != 0 ? pages.console : pages.oem;
    case WriterText::Locale:
      return pages.ansi;
    case WriterText::Utf8:
      break;
  }
  return CP_UTF8;
}

std::string text_in_code_page(std::string_view bytes, UINT code_page, bool cut_at_start) {
  CPINFO info{};
  const bool reads = code_page != 0 && code_page != CP_UTF8 && ::GetCPInfo(code_page, &info);
  // A few code pages (the ISO-2022 ones, say) cannot tell what does not read: the system's
  // own stand-ins then.
  const bool tells = reads && !(units(code_page, MB_ERR_INVALID_CHARS, "a", nullptr, 0) == 0 &&
                                ::GetLastError() == ERROR_INVALID_FLAGS);
  std::string text;
  text.reserve(bytes.size());
  // A line feed is a character of its own in every code page a system writes in, so each
  // line reads alone: one that does not read whole costs a call per byte, the rest one call.
  for (const OutputLine& line : output_lines(bytes, cut_at_start)) {
    if (line.utf8 || !reads) {
      text += line.bytes;
      continue;
    }
    std::wstring read;
    if (!tells) {
      append_whole(read, code_page, 0, line.bytes);
    } else if (!append_whole(read, code_page, MB_ERR_INVALID_CHARS, line.bytes)) {
      append_by_character(read, code_page, info.MaxCharSize, line.bytes);
    }
    text += narrow(read);
  }
  return text;
}

}  // namespace win

std::string output_text(std::string_view bytes, bool cut_at_start, WriterText writer) {
  return win::text_in_code_page(bytes, win::writer_code_page(writer, win::system_code_pages()), cut_at_start);
}

}  // namespace brx::platform
