#pragma once
// What every Windows form of the platform layer says to Windows and hears back: UTF-16
// text (never the ANSI code page) and the system's description of a failure as UTF-8.
#include "platform/text.hpp"

#include <windows.h>

#include <algorithm>
#include <filesystem>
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

// Whether the text is in the extended form ("\\?\") or names a device ("\\.\"): the
// system takes either as it is.
inline bool is_verbatim(std::wstring_view path) {
  return path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\");
}

// The plain Win32 calls stop at MAX_PATH unless the system's long-path setting is on, and
// CreateDirectoryW twelve characters sooner (room for a file's short name).
inline constexpr std::size_t kPlainPathLimit = MAX_PATH - 12;

// The absolute form of the path as the system makes it ("\" separators, "." and ".."
// resolved, the current folder in front of a relative one), in the extended form ("\\?\",
// "\\?\UNC\" for a share) when it is too long for the plain calls; empty when it cannot
// be made, GetLastError saying why.
inline std::wstring full_path(const std::wstring& path) {
  if (is_verbatim(path)) return path;
  std::wstring full(std::max<std::size_t>(path.size() + 1, MAX_PATH), L'\0');
  for (;;) {
    const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return {};
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);  // the room it needs, its end included
  }
  if (full.size() < kPlainPathLimit || is_verbatim(full)) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The path as every call into Windows is given it: as it is while it is short enough for
// the plain calls, so that they treat it as they always have, else its extended form.
inline std::wstring api_path(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  // A relative path may be short and its absolute form not.
  std::wstring full = full_path(text);
  return full.empty() || full.size() < kPlainPathLimit ? text : full;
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
