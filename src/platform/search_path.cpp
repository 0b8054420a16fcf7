/*
 * Splits a search path into entries, keeps only those named from the root, and joins the kept ones
 * with the system's separator, for narrow and wide strings alike. search_folders filters what
 * path_list_entries returns, and child_search_path joins what search_folders keeps, so all three
 * agree on what an entry is. The explicit instantiations at the end provide the char and wchar_t
 * forms that callers use through the header's declarations.
 */
#include "platform/search_path.hpp"

#include <algorithm>

namespace brx::platform {
namespace {

template <class Char>
bool is_separator(Char c, PathForm form) {
  return c == Char('/') || (form == PathForm::Windows && c == Char('\\'));
}

template <class Char>
bool from_root(std::basic_string_view<Char> folder, PathForm form) {
  if (form == PathForm::Posix) return folder.starts_with(Char('/'));
  // Two leading separators mark a share or device path, such as \\server\tools.
  if (folder.size() >= 2 && is_separator(folder[0], form) && is_separator(folder[1], form)) return true;
  // Only "X:" followed by a separator passes: "C:\tools" is kept, but "C:tools" is not, because
  // folder[2] is no separator.
  return folder.size() >= 3 && folder[1] == Char(':') && is_separator(folder[2], form);
}

}  // namespace

template <class Char>
std::vector<std::basic_string<Char>> path_list_entries(std::basic_string_view<Char> list, PathForm form) {
  const Char parting = form == PathForm::Windows ? Char(';') : Char(':');
  std::vector<std::basic_string<Char>> entries;
  // The test is <= so that the empty piece after a trailing separator is visited too. For example,
  // "a::b:" gives "a", "", "b", "", of which "a" and "b" are kept.
  for (std::size_t start = 0; start <= list.size();) {
    // find gives npos for the last piece, and min clamps that to the end of the list.
    const std::size_t end = std::min(list.find(parting, start), list.size());
    std::basic_string<Char> entry;
    for (const Char c : list.substr(start, end - start)) {
      // A quote is dropped wherever it stands in a Windows entry, so "\"C:\\tools\"" becomes
      // C:\tools; splitting happens first, so quotes never protect a ";".
      if (form == PathForm::Posix || c != Char('"')) entry += c;
    }
    // Also drops an entry that held nothing but quotes.
    if (!entry.empty()) entries.push_back(std::move(entry));
    start = end + 1;
  }
  return entries;
}

template <class Char>
std::vector<std::basic_string<Char>> search_folders(std::basic_string_view<Char> search_path, PathForm form) {
  std::vector<std::basic_string<Char>> folders = path_list_entries(search_path, form);
  std::erase_if(folders, [form](const std::basic_string<Char>& folder) { return !from_root<Char>(folder, form); });
  return folders;
}

template <class Char>
std::basic_string<Char> child_search_path(std::basic_string_view<Char> search_path, PathForm form) {
  std::basic_string<Char> kept;
  for (const auto& folder : search_folders(search_path, form)) {
    if (!kept.empty()) kept += form == PathForm::Windows ? Char(';') : Char(':');
    kept += folder;
  }
  return kept;
}

template std::vector<std::string> path_list_entries(std::string_view, PathForm);
template std::vector<std::wstring> path_list_entries(std::wstring_view, PathForm);
template std::vector<std::string> search_folders(std::string_view, PathForm);
template std::vector<std::wstring> search_folders(std::wstring_view, PathForm);
template std::string child_search_path(std::string_view, PathForm);
template std::wstring child_search_path(std::wstring_view, PathForm);

}  // namespace brx::platform
