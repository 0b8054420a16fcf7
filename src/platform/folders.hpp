#pragma once
// The user's known folders.
#include <filesystem>
#include <optional>

namespace brx::platform {

// The home folder: HOME when it holds an absolute path, else the password database.
std::optional<std::filesystem::path> home_dir();

// Where per-user application data lives: $XDG_DATA_HOME when it is an absolute
// path, else ~/.local/share. (The Windows form is the LocalAppData known folder.)
std::optional<std::filesystem::path> local_app_data_dir();

}  // namespace brx::platform
