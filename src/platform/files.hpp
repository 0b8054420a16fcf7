#pragma once
// Whole-file reading and replacement in one step.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace brx::platform {

struct FileReadError {
  bool not_found = false;  // the file or a folder on its path does not exist
  std::string message;     // the system's description
};

std::expected<std::string, FileReadError> read_file(const std::filesystem::path& path);

// Creates the folder and any missing folders above it; the ones it creates are
// owner-only. Existing folders are left as they are.
std::expected<void, std::string> create_private_dirs(const std::filesystem::path& dir);

enum class ReplaceStage { Write, Commit };

struct ReplaceError {
  ReplaceStage stage;
  std::string message;
};

// Writes the content to a new owner-only file with a unique name beside the
// target, flushes it to disk and renames it over the target, so a reader sees the
// old file or the new one and never a mixture. The temporary file is removed on
// failure.
std::expected<void, ReplaceError> replace_file(const std::filesystem::path& target, std::string_view content);

}  // namespace brx::platform
