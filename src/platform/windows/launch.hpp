#pragma once
// What CreateProcessW is given to run a program as brx names it: the file, found on the
// search path as the command processor finds it, and its command line, written so that
// each argument arrives as one; a batch file runs through cmd.exe.
#include <windows.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brx::platform::win {

struct Launch {
  std::wstring application;  // the file CreateProcessW starts, never looked up again
  std::wstring command_line;
};

// The file a bare name (no folder, no drive) names: in each folder of the search path in
// turn (quotes around a folder removed, empty ones skipped), the name itself when it ends
// in one of the extensions, then the name with each extension in their order. The current
// folder is not looked in first, as the command processor does: a file planted in
// whatever folder brx runs from (a cloned repository) would run instead of the package
// manager. None when no such file is there.
std::optional<std::wstring> find_on_path(std::wstring_view name, std::wstring_view search_path,
                                         std::wstring_view extensions);

// The launch of the program with the arguments: a name with a folder or a drive is used
// as given, a bare one is looked up on PATH with PATHEXT's extensions (".COM;.EXE;.BAT;.CMD"
// when unset). A .cmd or .bat runs as `cmd.exe /d /e:on /v:off /s /c "…"` (platform/
// command_line.hpp), cmd.exe being the one in the system folder, never ComSpec's, which is
// the user's to change. Fails with a text for the user when the program is not found or
// cmd cannot carry its arguments.
std::expected<Launch, std::string> prepare_launch(const std::string& program, const std::vector<std::string>& args);

}  // namespace brx::platform::win
