#pragma once
// The names of the temporary files a save writes beside its target, on each system:
// "<target>.tmp.<process number>.<16 hex digits>", so that a cleanup can tell ours
// from anything else in the folder.
#include <filesystem>
#include <string_view>

namespace brx::platform {

// A new name beside the target for the process numbered so.
std::filesystem::path unique_temp_path(const std::filesystem::path& target, unsigned long process);

// Whether a folder entry has exactly the form of unique_temp_path's names for the target.
bool is_temp_name_of(std::string_view entry, std::string_view target_name);

}  // namespace brx::platform
