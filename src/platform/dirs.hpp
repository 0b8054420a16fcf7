#pragma once
// Folder-level operations of the skills installer: where the process stands,
// whether something is at a path, and creating or removing folder trees.
#include <expected>
#include <filesystem>
#include <string>

namespace brx::platform {

// The current directory of the process, or the system's description of the failure.
std::expected<std::filesystem::path, std::string> current_dir();

// Whether the metadata of the path can be read, following links; any kind of entry counts.
bool path_exists(const std::filesystem::path& path);

// Whether the path leads, following links, to a directory.
bool is_directory(const std::filesystem::path& path);

// Creates the folder and every missing folder above it with the usual permissions.
std::expected<void, std::string> create_dirs(const std::filesystem::path& dir);

// Removes the entry and everything below it; links are removed as links, never followed.
std::expected<void, std::string> remove_tree(const std::filesystem::path& path);

}  // namespace brx::platform
