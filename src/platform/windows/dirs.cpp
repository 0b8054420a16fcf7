#include "platform/dirs.hpp"

#include "platform/windows/make_dirs.hpp"
#include "platform/windows/wide.hpp"

#include <optional>
#include <vector>

namespace brx::platform {
namespace {

// The attributes of what the path leads to, links followed; none when nothing is
// reached. A link's own attributes would not say: the file it leads to is opened.
std::optional<DWORD> target_attributes(const std::filesystem::path& path) {
  const std::wstring name = win::api_path(path);
  win::Handle h(::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (h.valid()) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(h.get(), &info)) return info.dwFileAttributes;
    return std::nullopt;
  }
  const DWORD e = ::GetLastError();
  // A file that cannot be opened at all (a page file) still has attributes in its
  // folder; they are its own unless it is a link.
  if (e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED) {
    const DWORD a = ::GetFileAttributesW(name.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return a;
  }
  return std::nullopt;
}

std::filesystem::path without_trailing_separator(const std::filesystem::path& dir) {
  std::filesystem::path p = dir;
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

std::expected<void, std::string> fail(DWORD code) { return std::unexpected(win::system_message(code)); }

// A read-only attribute blocks removal; the entry goes all the same, as on POSIX,
// where only the folder's permissions count. The link itself is changed, never its target.
bool clear_read_only(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return false;
  win::Handle h(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return false;
  FILE_BASIC_INFO info{};
  info.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(h.get(), FileBasicInfo, &info, sizeof info) != 0;
}

// Removes one entry: a link (any reparse point) as itself, a folder after all it holds.
// The path is the one api_path gives, and so are the ones made from it.
std::expected<void, std::string> remove_entry(const std::wstring& path, DWORD attributes) {
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder && !link) {
    // The names first, then the removals: a folder is not changed while it is read.
    std::vector<std::pair<std::wstring, DWORD>> children;
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = path + (path.ends_with(L'\\') || path.ends_with(L'/') ? L"*" : L"\\*");
    HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
      const DWORD e = ::GetLastError();
      if (e != ERROR_FILE_NOT_FOUND && !win::is_not_found(e)) return fail(e);
    } else {
      do {
        const std::wstring_view name(found.cFileName);
        if (name == L"." || name == L"..") continue;
        children.emplace_back(pattern.substr(0, pattern.size() - 1) + std::wstring(name), found.dwFileAttributes);
      } while (::FindNextFileW(find, &found));
      const DWORD e = ::GetLastError();
      ::FindClose(find);
      if (e != ERROR_NO_MORE_FILES) return fail(e);
    }
    for (const auto& [child, child_attributes] : children) {
      if (auto r = remove_entry(win::api_path(child), child_attributes); !r) return r;
    }
  }
  // A link to a folder is a folder entry of its own and goes as one.
  const auto remove = [&] { return folder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str()); };
  if (remove()) return {};
  DWORD e = ::GetLastError();
  if (e == ERROR_ACCESS_DENIED && clear_read_only(path, attributes)) {
    if (remove()) return {};
    e = ::GetLastError();
  }
  if (win::is_not_found(e)) return {};  // someone else removed it meanwhile
  return fail(e);
}

}  // namespace

std::expected<bool, std::string> win::make_dirs(const std::filesystem::path& dir, SECURITY_ATTRIBUTES* security) {
  const std::filesystem::path target = without_trailing_separator(dir);
  // Up to the first entry that is there, then down again creating what is missing.
  std::vector<std::filesystem::path> missing;
  std::filesystem::path at = target;
  bool found = false;
  for (;;) {
    if (::GetFileAttributesW(win::api_path(at).c_str()) != INVALID_FILE_ATTRIBUTES) {
      found = true;
      break;
    }
    const bool absent = win::is_not_found(::GetLastError());
    missing.push_back(at);  // also what cannot be seen: creating it says what is there
    if (!absent) break;
    const std::filesystem::path parent = at.parent_path();
    if (parent.empty() || parent == at) break;
    at = parent;
  }
  if (found && !platform::is_directory(at)) return std::unexpected(win::system_message(ERROR_ALREADY_EXISTS));
  bool made = false;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    made = ::CreateDirectoryW(win::api_path(*it).c_str(), security) != 0;
    if (made) continue;
    const DWORD e = ::GetLastError();
    // Made meanwhile by someone else: a folder to build on, not ours to change.
    if (e == ERROR_ALREADY_EXISTS && platform::is_directory(*it)) continue;
    return std::unexpected(win::system_message(e));
  }
  return made;
}

std::expected<std::filesystem::path, std::string> current_dir() {
  std::wstring dir(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
    if (n == 0) return std::unexpected(win::last_error_message());
    if (n < dir.size()) {
      dir.resize(n);
      return std::filesystem::path(dir);
    }
    dir.resize(n);  // the room it needs, its end included
  }
}

bool path_exists(const std::filesystem::path& path) { return target_attributes(path).has_value(); }

bool is_directory(const std::filesystem::path& path) {
  const auto a = target_attributes(path);
  return a && (*a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::expected<void, std::string> create_dirs(const std::filesystem::path& dir) {
  auto made = win::make_dirs(dir, nullptr);
  if (!made) return std::unexpected(std::move(made.error()));
  return {};
}

std::expected<void, std::string> remove_tree(const std::filesystem::path& path) {
  const std::wstring name = win::api_path(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = ::GetLastError();
    if (win::is_not_found(e)) return {};
    return fail(e);
  }
  return remove_entry(name, attributes);
}

}  // namespace brx::platform
