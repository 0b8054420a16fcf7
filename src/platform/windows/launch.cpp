#include "platform/windows/launch.hpp"

#include "platform/command_line.hpp"
#include "platform/env.hpp"
#include "platform/windows/wide.hpp"

#include <algorithm>

namespace brx::platform::win {
namespace {

std::vector<std::wstring> split_list(std::wstring_view list) {
  std::vector<std::wstring> parts;
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t end = std::min(list.find(L';', start), list.size());
    std::wstring part;
    for (const wchar_t c : list.substr(start, end - start)) {
      if (c != L'"') part += c;
    }
    if (!part.empty()) parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

bool iequal(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

bool ends_with(std::wstring_view name, std::wstring_view extension) {
  return name.size() >= extension.size() && iequal(name.substr(name.size() - extension.size()), extension);
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool has_folder(std::wstring_view name) { return name.find_first_of(L"\\/:") != std::wstring_view::npos; }

// The variable's value; the fallback when it is unset or empty.
std::wstring env_wide(const char* name, std::wstring_view fallback) {
  const auto value = get_env(name);
  return value && !value->empty() ? wide(*value) : std::wstring(fallback);
}

std::expected<std::wstring, std::string> command_processor() {
  wchar_t folder[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0) return std::unexpected(last_error_message());
  if (n >= MAX_PATH) return std::unexpected(system_message(ERROR_FILENAME_EXCED_RANGE));
  return std::wstring(folder, n) + L"\\cmd.exe";
}

std::u16string utf16(std::wstring_view w) { return std::u16string(w.begin(), w.end()); }

std::wstring wstring_of(const std::u16string& u) { return std::wstring(u.begin(), u.end()); }

}  // namespace

std::optional<std::wstring> find_on_path(std::wstring_view name, std::wstring_view search_path,
                                         std::wstring_view extensions) {
  const std::vector<std::wstring> exts = split_list(extensions);
  bool has_extension = false;
  for (const auto& ext : exts) has_extension = has_extension || ends_with(name, ext);
  for (std::wstring folder : split_list(search_path)) {
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    const std::wstring base = folder + std::wstring(name);
    if (has_extension && is_file(base)) return base;
    for (const auto& ext : exts) {
      if (const std::wstring candidate = base + ext; is_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::expected<Launch, std::string> prepare_launch(const std::string& program, const std::vector<std::string>& args) {
  const std::wstring name = wide(program);
  std::wstring file = name;
  if (!has_folder(name)) {
    auto found = find_on_path(name, env_wide("PATH", L""), env_wide("PATHEXT", L".COM;.EXE;.BAT;.CMD"));
    if (!found) return std::unexpected(system_message(ERROR_FILE_NOT_FOUND));
    file = std::move(*found);
  }
  std::vector<std::u16string> args16;
  args16.reserve(args.size());
  for (const auto& a : args) args16.push_back(utf16_from_utf8(a));
  if (ends_with(file, L".cmd") || ends_with(file, L".bat")) {
    auto cmd = command_processor();
    if (!cmd) return std::unexpected(std::move(cmd.error()));
    auto line = batch_command_line(utf16(*cmd), utf16(file), args16);
    if (!line) return std::unexpected(std::move(line.error()));
    return Launch{std::move(*cmd), wstring_of(*line)};
  }
  std::u16string line = quote_argument(utf16(file));
  for (const auto& a : args16) {
    line += u' ';
    line += quote_argument(a);
  }
  return Launch{std::move(file), wstring_of(line)};
}

}  // namespace brx::platform::win
