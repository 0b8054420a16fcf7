#pragma once
// Which folders of a search path (PATH) a program named bare is looked for in. One rule for
// every system, each with its own way of writing the list: pure, and testable anywhere.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brx::platform {

// How a system writes a search path and names a folder from its root.
enum class PathForm : std::uint8_t {
  Posix,    // entries parted by ":"; a folder from the root begins with "/"
  Windows,  // entries parted by ";", any quote in one dropped; a folder from the root is a
            // drive with its separator (C:\tools) or a share or device (\\server\tools,
            // \\?\C:\tools), never C:tools nor \tools, which lean on a current folder or drive
};

// The entries of a list written as the system writes its search path (PATHEXT is so too), in
// their order, empty ones left out.
template <class Char>
std::vector<std::basic_string<Char>> path_list_entries(std::basic_string_view<Char> list, PathForm form);

// The folders of the search path, in their order, that a bare program name is looked for in:
// those named from the root. An empty entry (an empty PATH, "::", one at either end) and a
// relative one ("." or "bin") are left out. Each names a folder by the one brx runs from, and
// a program planted there (in a cloned repository, say) would run in place of the package
// manager asked for.
template <class Char>
std::vector<std::basic_string<Char>> search_folders(std::basic_string_view<Char> search_path, PathForm form);

// The search path a program we start is given in place of ours: the folders search_folders
// keeps, in their order, each as it is looked in (a quoted Windows one without its quotes,
// which no folder kept needs, none holding the ";" that parts them), parted as the system
// parts them; empty when none is kept. The program looks its own bare names up again (a
// script's "#!/usr/bin/env python3", a shim's "where"): through an entry left out it would
// run what brx would not.
template <class Char>
std::basic_string<Char> child_search_path(std::basic_string_view<Char> search_path, PathForm form);

}  // namespace brx::platform
