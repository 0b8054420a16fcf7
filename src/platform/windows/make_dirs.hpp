#pragma once
// The folder-making walk shared by create_dirs and create_private_dirs (dirs.cpp).
#include <windows.h>

#include <expected>
#include <filesystem>
#include <string>

namespace brx::platform::win {

// Creates the folder and every missing folder above it, each with the given security
// attributes (null: those the parent passes on). A non-folder in the way is an error.
// Says whether the folder itself was made here (false when it was there already).
std::expected<bool, std::string> make_dirs(const std::filesystem::path& dir, SECURITY_ATTRIBUTES* security);

}  // namespace brx::platform::win
