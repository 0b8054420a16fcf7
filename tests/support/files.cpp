/*
 * Helpers a test uses to lay out files and inspect them afterwards: whole-file reads and writes in
 * binary mode, sorted folder listings, repeated strings and random names. ScratchFile builds on
 * unique_name to create a temporary file, fill it, rewind it for reading, and remove it when
 * destroyed.
 */
#include "support/files.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace brx::test {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Binary mode and istreambuf_iterator keep every byte as it is, and a file that failed to open
  // yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  // trunc drops any earlier content, so afterwards the file holds exactly text.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void put_script(const std::filesystem::path& path, std::string_view body) {
  put_file(path, "#!/bin/sh\n" + std::string(body));
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::vector<std::string> folder_names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // Errors end the listing quietly instead of throwing, so a missing folder gives an empty list.
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // Sorted so the result does not depend on the order in which the directory yields entries.
  std::ranges::sort(names);
  return names;
}

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

std::string unique_name(std::string_view prefix) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mt19937_64 draw(std::random_device{}());
  std::string name(prefix);
  // sizeof counts the terminating null, hence the minus one: each of the 12 draws picks one of the
  // 62 letters and digits.
  for (int i = 0; i < 12; ++i) name += kLetters[draw() % (sizeof kLetters - 1)];
  return name;
}

ScratchFile::ScratchFile(std::string_view content)
    : path_(std::filesystem::temp_directory_path() / unique_name("brx-scratch-")) {
  file_ = std::fopen(path_.string().c_str(), "w+b");
  // When the open fails, get() returns null and the destructor still tries to remove path_.
  if (file_ == nullptr) return;
  if (std::fwrite(content.data(), 1, content.size(), file_) != content.size()) {
    std::fclose(file_);
    file_ = nullptr;
    return;
  }
  // Rewound so a reader starts at the first byte of content.
  std::rewind(file_);
}

ScratchFile::~ScratchFile() {
  if (file_ != nullptr) std::fclose(file_);
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

std::string ScratchFile::text() const {
  if (file_ == nullptr) return {};
  // The flush makes the stream's own buffered writes part of what is read, and afterwards the
  // stream is left at its end.
  std::fflush(file_);
  std::rewind(file_);
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) out.append(buf, n);
  return out;
}

}  // namespace brx::test
