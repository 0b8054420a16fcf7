#include "platform/folders.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace brx::platform {
namespace {

// The folder as the user's settings name it; a folder not made yet is named too.
std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &raw);
  std::optional<std::filesystem::path> dir;
  if (SUCCEEDED(hr) && raw != nullptr && raw[0] != L'\0') dir = std::filesystem::path(std::wstring(raw));
  ::CoTaskMemFree(raw);
  return dir;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() { return known_folder(FOLDERID_Profile); }

std::optional<std::filesystem::path> local_app_data_dir() { return known_folder(FOLDERID_LocalAppData); }

}  // namespace brx::platform
