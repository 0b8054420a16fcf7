#pragma once
// Files, and the texts in them, as a test sets them up and looks at them afterwards.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brx::test {

// The file's bytes, whole; empty when it cannot be read.
std::string file_text(const std::filesystem::path& path);
// Writes the file whole, creating its folder first.
void put_file(const std::filesystem::path& path, std::string_view text);
// A shell script the owner may run.
void put_script(const std::filesystem::path& path, std::string_view body);
// The names in the folder, sorted; none when it cannot be read.
std::vector<std::string> folder_names(const std::filesystem::path& dir);
// The piece `n` times over.
std::string repeat(std::string_view piece, std::size_t n);

}  // namespace brx::test
