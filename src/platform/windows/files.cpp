#include "platform/files.hpp"

#include "platform/interrupt.hpp"
#include "platform/temp_names.hpp"
#include "platform/windows/make_dirs.hpp"
#include "platform/windows/owner_only.hpp"
#include "platform/windows/wide.hpp"

#include <io.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace brx::platform {
namespace {

// Missing from the toolchain's headers for the Windows 10 version this build names:
// the rename by handle with POSIX semantics (Windows 10 1607 on), and two error codes.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
constexpr DWORD kErrorDirectoryNotSupported = 336;
constexpr DWORD kErrorStoppedOnSymlink = 681;

// FILE_RENAME_INFO as the Ex class reads it: its first member is the flags.
struct RenameInfo {
  union {
    BOOLEAN ReplaceIfExists;
    DWORD Flags;
  };
  HANDLE RootDirectory;
  DWORD FileNameLength;
  WCHAR FileName[1];
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How long a save goes on trying to rename over a target that another program holds.
constexpr DWORD kCommitPatienceMs = 2000;

std::unexpected<ReadError> read_error(ReadFault fault, DWORD code) {
  return std::unexpected(ReadError{fault, win::system_message(code)});
}

// ERROR_PATH_NOT_FOUND says that a folder of the path is not there, and also that a part
// of it is a file where a folder would have to be. Only the first is a path to nothing;
// the other names a file that cannot be there (POSIX's ENOTDIR). The nearest part of the
// path that is there tells them apart.
bool nothing_at(const std::filesystem::path& path) {
  for (std::filesystem::path at = path.parent_path(); !at.empty();) {
    const DWORD a = ::GetFileAttributesW(win::api_path(at).c_str());
    if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // What cannot be seen is taken as the open took it.
    if (!win::is_not_found(::GetLastError())) return true;
    std::filesystem::path up = at.parent_path();
    if (up == at) break;
    at = std::move(up);
  }
  return true;
}

bool write_all(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(h, data.data(), want, &n, nullptr)) return false;
    data.remove_prefix(n);
  }
  return true;
}

// "<name>.tmp.<pid>.<16 hex digits>" beside the target.
// Reads until the end of input or one byte past the cap, whichever comes first.
std::expected<std::string, ReadError> read_capped(HANDLE h, std::size_t cap) {
  std::string out;
  const std::size_t limit = cap + 1;
  while (out.size() < limit) {
    const std::size_t had = out.size();
    const std::size_t want = std::min<std::size_t>({limit - had, std::max<std::size_t>(had, 65536), 1u << 30});
    out.resize(had + want);
    DWORD n = 0;
    if (!::ReadFile(h, out.data() + had, static_cast<DWORD>(want), &n, nullptr)) {
      const DWORD e = ::GetLastError();
      out.resize(had);
      // The writer's end of a pipe closed: the end of the input.
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return out;
      return read_error(ReadFault::other, e);
    }
    out.resize(had + n);
    if (n == 0) return out;
  }
  return std::unexpected(ReadError{ReadFault::too_big, {}});
}

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// A console gives the typed text as UTF-16 whatever its code page. Lines end in
// "\r\n", which is "\n" inside; a line that begins with Ctrl-Z ends the input, as
// Ctrl-Z then Enter ends it for every console program.
std::expected<std::string, ReadError> read_console(HANDLE h, std::size_t cap) {
  constexpr char16_t kCtrlZ = 0x1A;
  std::string out;
  std::u16string held;  // the end of a line not yet whole: a "\r" or half of a surrogate pair
  bool line_start = true;
  wchar_t buf[256];
  for (bool ended = false; !ended;) {
    DWORD n = 0;
    ::SetLastError(ERROR_SUCCESS);
    const bool ok = ::ReadConsoleW(h, buf, static_cast<DWORD>(std::size(buf)), &n, nullptr);
    // Ctrl-C ends a read with nothing read: the process is being ended by the console's
    // handler, or was started to ignore Ctrl-C, and reading goes on.
    if (n == 0 && ::GetLastError() == ERROR_OPERATION_ABORTED) continue;
    if (!ok) return read_error(ReadFault::other, ::GetLastError());
    if (n == 0) break;
    std::u16string chunk = std::move(held);
    held.clear();
    chunk.append(reinterpret_cast<const char16_t*>(buf), n);
    std::u16string take;
    for (std::size_t i = 0; i < chunk.size();) {
      if (line_start && chunk[i] == kCtrlZ) {
        ended = true;
        break;
      }
      const std::size_t nl = chunk.find(u'\n', i);
      if (nl == std::u16string::npos) {
        std::size_t end = chunk.size();
        if (chunk.back() == u'\r' || is_high_surrogate(chunk.back())) --end;
        take.append(chunk, i, end - i);
        held.assign(chunk, end);
        line_start = false;
        break;
      }
      const bool crlf = nl > i && chunk[nl - 1] == u'\r';
      take.append(chunk, i, nl - i - (crlf ? 1 : 0));
      take += u'\n';
      line_start = true;
      i = nl + 1;
    }
    out += utf8_from_utf16(take);
    if (out.size() > cap) return std::unexpected(ReadError{ReadFault::too_big, {}});
  }
  out += utf8_from_utf16(held);
  if (out.size() > cap) return std::unexpected(ReadError{ReadFault::too_big, {}});
  return out;
}

// Renames the temporary file over the target through a handle of its own: this
// replaces a target that another program holds open (a reader, an antivirus, an
// indexer), where a rename by name is refused. The error, or ERROR_SUCCESS.
DWORD rename_by_handle(const std::wstring& temp, const std::filesystem::path& target) {
  const std::wstring name = win::full_path(target.native());
  if (name.empty()) return ::GetLastError();
  win::Handle h(::CreateFileW(temp.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return ::GetLastError();
  const std::size_t bytes = name.size() * sizeof(wchar_t);
  const std::size_t size = offsetof(RenameInfo, FileName) + bytes + sizeof(wchar_t);
  std::vector<std::uint64_t> storage((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
  auto* info = reinterpret_cast<RenameInfo*>(storage.data());
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(reinterpret_cast<char*>(storage.data()) + offsetof(RenameInfo, FileName), name.data(), bytes);
  info->Flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  if (::SetFileInformationByHandle(h.get(), kFileRenameInfoEx, info, static_cast<DWORD>(size))) return ERROR_SUCCESS;
  const DWORD e = ::GetLastError();
  if (e != ERROR_INVALID_PARAMETER) return e;
  // A system before the Ex class knows only the plain replacing rename.
  info->Flags = 0;
  info->ReplaceIfExists = TRUE;
  if (::SetFileInformationByHandle(h.get(), FileRenameInfo, info, static_cast<DWORD>(size))) return ERROR_SUCCESS;
  return ::GetLastError();
}

// Renames the temporary file over the target: by name, or through a handle where the
// rename by name is refused (access denied). The error, or ERROR_SUCCESS.
DWORD commit(const std::wstring& temp, const std::filesystem::path& target) {
  if (::MoveFileExW(temp.c_str(), win::api_path(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return ERROR_SUCCESS;
  }
  const DWORD e = ::GetLastError();
  return e == ERROR_ACCESS_DENIED ? rename_by_handle(temp, target) : e;
}

}  // namespace

std::expected<std::string, ReadError> read_file(const std::filesystem::path& path, std::size_t cap,
                                                ReadRule rule) {
  // Folders open too (backup semantics), so that one is told apart from a file; every
  // sharing is allowed, so that reading never keeps another program from a rename.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (!rule.follow_links) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  win::Handle h(::CreateFileW(win::api_path(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags,
                              nullptr));
  if (!h.valid()) {
    const DWORD e = ::GetLastError();
    if (!win::is_not_found(e)) return read_error(ReadFault::other, e);
    if (nothing_at(path)) return read_error(ReadFault::not_found, e);
    return read_error(ReadFault::other, ERROR_DIRECTORY);  // Windows' words for ENOTDIR
  }
  // Only a file on a disk has the attributes that tell a folder or a link; a pipe or
  // a device is what the rule says of it, and is read only when the user named it.
  const DWORD type = ::GetFileType(h.get());
  if (type == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.get(), &info)) return read_error(ReadFault::other, ::GetLastError());
    if (!rule.follow_links && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return read_error(ReadFault::not_regular, kErrorStoppedOnSymlink);
    }
    // A folder reads as the system describes it; anything else gets its own words.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return read_error(rule.regular_only ? ReadFault::not_regular : ReadFault::other, kErrorDirectoryNotSupported);
    }
  } else if (rule.regular_only) {
    return std::unexpected(ReadError{ReadFault::not_regular, "not a regular file"});
  }
  return read_capped(h.get(), cap);
}

std::expected<std::string, ReadError> read_stream(std::FILE* in, std::size_t cap) {
  // Standard input is the process's, as the console knows it; any other stream is its
  // descriptor's. Read past the C runtime either way: its text mode plays no part.
  const HANDLE h = in == stdin ? ::GetStdHandle(STD_INPUT_HANDLE) : reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(in)));
  DWORD mode = 0;
  if (::GetConsoleMode(h, &mode)) return read_console(h, cap);
  return read_capped(h, cap);
}

std::expected<void, std::string> create_private_dirs(const std::filesystem::path& dir) {
  auto owner_only = win::OwnerOnly::make(win::OwnerOnly::For::folder);
  if (!owner_only) return std::unexpected(std::move(owner_only.error()));
  SECURITY_ATTRIBUTES security = owner_only->attributes();
  auto made = win::make_dirs(dir, &security);
  if (!made) return std::unexpected(std::move(made.error()));
  // A folder made before, by hand or by an older program, may be open to others.
  if (!*made && !owner_only->holds(dir)) return owner_only->apply(dir);
  return {};
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileLock::~FileLock() {
  if (handle_ == -1) return;
  const auto h = reinterpret_cast<HANDLE>(handle_);
  // Released now: a lock left to the handle's closing may outlive it for a while.
  OVERLAPPED at{};
  (void)::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &at);
  ::CloseHandle(h);
}

std::expected<FileLock, std::string> lock_file(const std::filesystem::path& path) {
  auto owner_only = win::OwnerOnly::make(win::OwnerOnly::For::file);
  if (!owner_only) return std::unexpected(std::move(owner_only.error()));
  SECURITY_ATTRIBUTES security = owner_only->attributes();
  const HANDLE h = ::CreateFileW(win::api_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, &security,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(win::last_error_message());
  FileLock lock(reinterpret_cast<std::intptr_t>(h));
  OVERLAPPED at{};
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at)) {
    return std::unexpected(win::last_error_message());
  }
  return lock;
}

void remove_abandoned_temp_files(const std::filesystem::path& target) {
  const std::string name = path_text(target.filename());
  const auto parent = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileExW(win::api_path(parent / L"*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (is_temp_name_of(win::narrow(found.cFileName), name)) {
      ::DeleteFileW(win::api_path(parent / found.cFileName).c_str());
    }
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
}

std::expected<void, ReplaceError> replace_file(const std::filesystem::path& target, std::string_view content) {
  const auto fail = [](ReplaceStage stage, DWORD e) {
    return std::unexpected(ReplaceError{stage, win::system_message(e)});
  };
  auto owner_only = win::OwnerOnly::make(win::OwnerOnly::For::file);
  if (!owner_only) return std::unexpected(ReplaceError{ReplaceStage::Write, std::move(owner_only.error())});
  SECURITY_ATTRIBUTES security = owner_only->attributes();
  std::filesystem::path temp;
  std::optional<RemoveOnInterrupt> remove_on_interrupt;
  win::Handle file;
  for (int attempt = 0; attempt < 16 && !file.valid(); ++attempt) {
    temp = win::api_path(unique_temp_path(target, ::GetCurrentProcessId()));
    // Registered before the file exists, by the name it is made with: an interrupt at any
    // later moment takes it away, and its removal works while the file is open here
    // (delete sharing).
    remove_on_interrupt.emplace(temp);
    file.reset(::CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, &security, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      const DWORD e = ::GetLastError();
      remove_on_interrupt.reset();  // a name already taken is someone else's file
      if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) return fail(ReplaceStage::Write, e);
    }
  }
  if (!file.valid()) return fail(ReplaceStage::Write, ERROR_FILE_EXISTS);
  const auto discard = [&](ReplaceStage stage, DWORD e) {
    file.close();
    ::DeleteFileW(temp.c_str());
    return fail(stage, e);
  };
  if (!write_all(file.get(), content)) return discard(ReplaceStage::Write, ::GetLastError());
  if (!::FlushFileBuffers(file.get())) return discard(ReplaceStage::Write, ::GetLastError());
  if (!file.close()) return discard(ReplaceStage::Write, ::GetLastError());
  // A program holding the target open without sharing delete (a C runtime's fopen,
  // Python's open, an indexer, an antivirus) keeps every rename out, mostly for a moment:
  // the rename is tried again for about two seconds, each wait longer than the last.
  const auto held = [](DWORD code) { return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION; };
  DWORD e = commit(temp.native(), target);
  for (DWORD waited = 0, wait = 10; held(e) && waited < kCommitPatienceMs;
       waited += wait, wait = std::min<DWORD>(wait * 2, 400)) {
    ::Sleep(wait);
    e = commit(temp.native(), target);
  }
  if (e == ERROR_SUCCESS) return {};
  return discard(ReplaceStage::Commit, e);
}

}  // namespace brx::platform
