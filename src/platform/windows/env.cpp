#include "platform/env.hpp"

#include "platform/windows/wide.hpp"

#include <cstdlib>

namespace brx::platform {

std::optional<std::string> get_env(const char* name) {
  const std::wstring wname = win::wide(name);
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      // Zero is also the length of a value that is set but empty.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return win::narrow(value);
    }
    value.resize(n);  // the room it needs, its end included; it may have grown meanwhile
  }
}

// The C runtime keeps a copy of the environment of its own, and libraries that read
// variables through it (getenv) do not see the process's: both are changed. The
// runtime's change goes first, since it passes on to the process's environment too,
// where "NAME=" would remove a variable set to be empty.
void set_env(const char* name, const std::string& value) {
  const std::wstring wname = win::wide(name);
  const std::wstring wvalue = win::wide(value);
  (void)::_wputenv((wname + L"=" + wvalue).c_str());  // for the runtime, "NAME=" removes it
  ::SetEnvironmentVariableW(wname.c_str(), wvalue.c_str());
}

void unset_env(const char* name) {
  const std::wstring wname = win::wide(name);
  (void)::_wputenv((wname + L"=").c_str());
  ::SetEnvironmentVariableW(wname.c_str(), nullptr);
}

}  // namespace brx::platform
