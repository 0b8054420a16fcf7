/*
 * Turns a program name and UTF-8 arguments into a Launch, then starts it. prepare_launch resolves
 * the file: one that names a folder is made absolute, a bare one is searched with find_on_path
 * over PATH and PATHEXT. It takes the system folder as the working folder, builds the environment
 * through child_environment, and quotes the command line, sending .cmd and .bat files through the
 * system folder's cmd.exe. create_suspended hands that Launch to CreateProcessW with an explicit
 * handle list and job list, so the process starts suspended, already in the job.
 */
#include "platform/windows/launch.hpp"

#include "platform/command_line.hpp"
#include "platform/env.hpp"
#include "platform/search_path.hpp"
#include "platform/windows/wide.hpp"

#include <algorithm>
#include <cwchar>

namespace brx::platform::win {
namespace {

// Below, equal to or above 0 as a sorts before, with or after b: ordinal, case ignored.
int compare_names(std::wstring_view a, std::wstring_view b) {
  // CompareStringOrdinal returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN (1, 2, 3), so
  // subtracting CSTR_EQUAL gives -1, 0 or 1; its failure value 0 becomes -2 and reads as "sorts
  // before".
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) -
         CSTR_EQUAL;
}

bool iequal(std::wstring_view a, std::wstring_view b) { return compare_names(a, b) == 0; }

bool ends_with(std::wstring_view name, std::wstring_view extension) {
  // The size check keeps substr in range: "npm.CMD" against ".cmd" compares its last four
  // characters and matches, while "md" against ".cmd" is false at once.
  return name.size() >= extension.size() && iequal(name.substr(name.size() - extension.size()), extension);
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A slash, backslash or drive colon counts as a folder, so "tools\npm", "./npm" and "C:npm" skip
// the search.
bool has_folder(std::wstring_view name) { return name.find_first_of(L"\\/:") != std::wstring_view::npos; }

// The variable's value; the fallback when it is unset or empty.
std::wstring env_wide(const char* name, std::wstring_view fallback) {
  const auto value = get_env(name);
  return value && !value->empty() ? wide(*value) : std::wstring(fallback);
}

std::expected<std::wstring, std::string> system_folder() {
  wchar_t folder[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0) return std::unexpected(last_error_message());
  // On success n is the length without the terminator; when the buffer is too small it is the size
  // needed, so n >= MAX_PATH means the folder did not fit.
  if (n >= MAX_PATH) return std::unexpected(system_message(ERROR_FILENAME_EXCED_RANGE));
  return std::wstring(folder, n);
}

std::expected<std::wstring, std::string> our_environment() {
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return std::unexpected(last_error_message());
  // The block is copied into a string of our own here, so it can be freed right after.
  std::wstring env = child_environment(block);
  ::FreeEnvironmentStringsW(block);
  return env;
}

// The name of an entry: up to its first "=" after the first character, since the entries
// that keep the current folder of each drive are named so ("=C:=C:\work").
std::wstring_view entry_name(std::wstring_view entry) {
  // Searching from index 1 skips a leading "=": "=C:=C:\work" gives "=C:". An entry with no "=" at
  // all is a name in full.
  return entry.substr(0, std::min(entry.find(L'=', 1), entry.size()));
}

// Copies unit by unit, which keeps the text because wchar_t is 16 bits on Windows.
std::u16string utf16(std::wstring_view w) { return std::u16string(w.begin(), w.end()); }

std::wstring wstring_of(const std::u16string& u) { return std::wstring(u.begin(), u.end()); }

}  // namespace

std::optional<std::wstring> find_on_path(std::wstring_view name, std::wstring_view search_path,
                                         std::wstring_view extensions) {
  const std::vector<std::wstring> exts = path_list_entries(extensions, PathForm::Windows);
  bool has_extension = false;
  // True when the name already ends in one of the extensions, e.g. "npm.cmd" with ".CMD" in the
  // list.
  for (const auto& ext : exts) has_extension = has_extension || ends_with(name, ext);
  for (std::wstring folder : search_folders(search_path, PathForm::Windows)) {
    // "C:\bin" becomes "C:\bin\" so the name joins as "C:\bin\npm".
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    const std::wstring base = folder + std::wstring(name);
    // The name as given is tried only when it already has an extension, so a bare "npm" never
    // matches a file with no extension.
    if (has_extension && is_file(base)) return base;
    for (const auto& ext : exts) {
      if (const std::wstring candidate = base + ext; is_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::wstring child_environment(const wchar_t* block) {
  static constexpr std::wstring_view kName = L"NoDefaultCurrentDirectoryInExePath";
  std::wstring out;
  bool placed = false;
  const auto place = [&] {
    out.append(kName).append(L"=1").push_back(L'\0');
    placed = true;
  };
  // Each entry ends at its NUL; an empty entry, the block's second NUL, ends the walk.
  for (const wchar_t* at = block; *at != L'\0'; at += std::wcslen(at) + 1) {
    const std::wstring_view entry(at);
    const std::wstring_view name = entry_name(entry);
    const int order = compare_names(name, kName);
    // Any inherited entry of that name is dropped, whatever its value or case.
    if (order == 0) continue;
    if (order > 0 && !placed) place();
    // The size check ensures an "=" follows the name, so skipping name.size() + 1 stays inside the
    // entry.
    if (iequal(name, L"Path") && name.size() < entry.size()) {
      // An empty list names no folder here, as the system reads it; its own folders it
      // looks in before any of the list.
      out.append(name).append(L"=").append(child_search_path(entry.substr(name.size() + 1), PathForm::Windows));
    } else {
      out.append(entry);
    }
    out.push_back(L'\0');
  }
  if (!placed) place();
  // The second NUL ends the block.
  out.push_back(L'\0');
  return out;
}

std::expected<Launch, std::string> prepare_launch(const std::string& program, const std::vector<std::string>& args) {
  const std::wstring name = wide(program);
  std::wstring file;
  if (has_folder(name)) {
    file = full_path(name);
    if (file.empty()) return std::unexpected(last_error_message());
  } else {
    auto found = find_on_path(name, env_wide("PATH", L""), env_wide("PATHEXT", L".COM;.EXE;.BAT;.CMD"));
    if (!found) return std::unexpected(system_message(ERROR_FILE_NOT_FOUND));
    file = std::move(*found);
  }
  auto folder = system_folder();
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto environment = our_environment();
  if (!environment) return std::unexpected(std::move(environment.error()));
  std::vector<std::u16string> args16;
  args16.reserve(args.size());
  for (const auto& a : args) args16.push_back(utf16_from_utf8(a));
  // The test ignores case, so "SETUP.BAT" also goes through cmd.exe.
  if (ends_with(file, L".cmd") || ends_with(file, L".bat")) {
    std::wstring cmd = *folder + L"\\cmd.exe";
    auto line = batch_command_line(utf16(cmd), utf16(file), args16);
    if (!line) return std::unexpected(std::move(line.error()));
    return Launch{std::move(cmd), wstring_of(*line), std::move(*folder), std::move(*environment)};
  }
  // The file itself is quoted first as the program's own first argument.
  std::u16string line = quote_argument(utf16(file));
  for (const auto& a : args16) {
    line += u' ';
    line += quote_argument(a);
  }
  return Launch{std::move(file), wstring_of(line), std::move(*folder), std::move(*environment)};
}

std::expected<PROCESS_INFORMATION, std::string> create_suspended(const Launch& launch, HANDLE job, HANDLE in,
                                                                 HANDLE out, HANDLE err, DWORD flags) {
  HANDLE inherited[] = {in, out, err};
  HANDLE jobs[] = {job};
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 2, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 2, 0, &size)) return std::unexpected(last_error_message());
  // Deletes the list on every return after it was initialised, whether or not the process started.
  struct ListEnd {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListEnd() { ::DeleteProcThreadAttributeList(list); }
  } list_end{attributes};
  // The handle list limits what is inherited to these three, even though inheritance is turned on
  // below; the job list puts the process into the job as it is created.
  if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr) ||
      !::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, jobs, sizeof jobs, nullptr,
                                   nullptr)) {
    return std::unexpected(last_error_message());
  }
  STARTUPINFOEXW start{};
  start.StartupInfo.cb = sizeof start;
  start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  start.StartupInfo.hStdInput = in;
  start.StartupInfo.hStdOutput = out;
  start.StartupInfo.hStdError = err;
  start.lpAttributeList = attributes;
  // CreateProcessW may write into the command line, never into the environment.
  std::wstring command_line = launch.command_line;
  PROCESS_INFORMATION started{};
  // CREATE_UNICODE_ENVIRONMENT is needed because the block is wide; EXTENDED_STARTUPINFO_PRESENT
  // makes the call read the attribute list.
  if (!::CreateProcessW(launch.application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        flags | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                        const_cast<wchar_t*>(launch.environment.c_str()), launch.folder.c_str(), &start.StartupInfo,
                        &started)) {
    return std::unexpected(last_error_message());
  }
  return started;
}

}  // namespace brx::platform::win
