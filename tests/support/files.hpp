#pragma once
// Files, and the texts in them, as a test sets them up and looks at them afterwards.
#include <cstddef>
#include <cstdio>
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

// A name no one has taken, for a file or folder of the test's own: the prefix and
// twelve random letters.
std::string unique_name(std::string_view prefix);

// A file of the test's own under the temporary folder, holding `content` and open for
// reading from its start through stdio (a stream to hand to a reader of standard
// input, or one to write to and read back); removed when it goes. Not std::tmpfile:
// the Windows C runtime makes those in the drive's root under names that test programs
// running side by side under wine take from each other, and then hands out none.
class ScratchFile {
 public:
  explicit ScratchFile(std::string_view content = {});
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  std::FILE* get() const { return file_; }  // null when it could not be made
  // Everything in it, from its start.
  std::string text() const;

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
};

}  // namespace brx::test
