#pragma once
// What CreateProcessW is given to run a program as brx names it: the file, found on the
// search path as the command processor finds it, and its command line, written so that
// each argument arrives as one; a batch file runs through cmd.exe. Nothing of the folder
// brx runs from reaches the program: it starts in the system folder, every path it is
// given is absolute, and its environment asks cmd.exe and the system's search to leave
// their current folder out too (a where.exe or pwsh.exe in a cloned repository would
// otherwise run for the bare names of Scoop's shim).
#include <windows.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brx::platform::win {

struct Launch {
  std::wstring application;  // the file CreateProcessW starts, absolute, never looked up again
  std::wstring command_line;
  std::wstring folder;       // its current folder
  std::wstring environment;  // its environment block
};

// The file a bare name (no folder, no drive) names: in each folder search_folders keeps of
// the search path in turn (platform/search_path.hpp), the name itself when it ends in one of
// the extensions, then the name with each extension in their order. The current folder is
// not looked in first, as the command processor does: a file planted in whatever folder brx
// runs from (a cloned repository) would run instead of the package manager. None when no
// such file is there.
std::optional<std::wstring> find_on_path(std::wstring_view name, std::wstring_view search_path,
                                         std::wstring_view extensions);

// The environment block a program is started with: ours (a block of "name=value" texts,
// each ended by a NUL, the block by another) with NoDefaultCurrentDirectoryInExePath set,
// in its place among the names sorted as Windows sorts them (ordinal, case ignored), and
// whatever value or case of that name was ours dropped; and Path, of whatever case, holding
// what child_search_path keeps of it (platform/search_path.hpp), empty when that is nothing.
std::wstring child_environment(const wchar_t* block);

// The launch of the program with the arguments: a name with a folder or a drive is used
// as given, made absolute against our current folder, a bare one is looked up on PATH
// with PATHEXT's extensions (".COM;.EXE;.BAT;.CMD" when unset). A .cmd or .bat runs as
// `cmd.exe /d /e:on /v:off /s /c "…"` (platform/command_line.hpp), cmd.exe being the one
// in the system folder, never ComSpec's, which is the user's to change. It runs in the
// system folder, with our environment as child_environment makes it. Fails with a text for
// the user when the program is not found or cmd cannot carry its arguments.
std::expected<Launch, std::string> prepare_launch(const std::string& program, const std::vector<std::string>& args);

// Creates the launch's process suspended and inside the job, so that no moment (an
// interrupt's included) finds it outside, with the three handles as its standard input,
// output and error and no other handle of ours inherited; the flags are added to those
// this needs. The process's and its first thread's handles are the caller's to close.
// Fails with the system's description.
std::expected<PROCESS_INFORMATION, std::string> create_suspended(const Launch& launch, HANDLE job, HANDLE in,
                                                                 HANDLE out, HANDLE err, DWORD flags);

}  // namespace brx::platform::win
