#pragma once
// What every Windows form of the platform layer says to Windows and hears back: UTF-16
// text (never the ANSI code page) and the system's description of a failure as UTF-8.
#include "platform/text.hpp"

#include <windows.h>

#include <string>
#include <string_view>

namespace brx::platform::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide text is UTF-16");

// UTF-8 to the wide text Windows takes, and back (platform/text.hpp keeps an unpaired
// surrogate both ways).
inline std::wstring wide(std::string_view utf8) {
  const std::u16string u = utf16_from_utf8(utf8);
  return std::wstring(u.begin(), u.end());
}

inline std::string narrow(std::wstring_view utf16) {
  return utf8_from_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

// The system's description of an error code, trimmed, in the language the user's
// settings pick (Windows falls back to English where it has no other).
inline std::string system_message(DWORD code) {
  wchar_t* buf = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text = n > 0 && buf != nullptr ? std::wstring(buf, n) : std::wstring();
  if (buf != nullptr) ::LocalFree(buf);
  const auto end = text.find_last_not_of(L" \t\r\n");
  text.erase(end == std::wstring::npos ? 0 : end + 1);
  const auto begin = text.find_first_not_of(L" \t\r\n");
  text.erase(0, begin == std::wstring::npos ? text.size() : begin);
  if (text.empty()) return "system error " + std::to_string(code);
  return narrow(text);
}

inline std::string last_error_message() { return system_message(::GetLastError()); }

// The errors that say a file, or a folder or drive on its way, is not there.
inline bool is_not_found(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_DRIVE ||
         code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME;
}

// A handle closed however the scope is left.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  void reset(HANDLE h) {
    close();
    h_ = h;
  }
  HANDLE release() {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }
  // Closes now; false when the close failed (a late write error may surface so).
  bool close() {
    if (!valid()) return true;
    const bool ok = ::CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

}  // namespace brx::platform::win
