#pragma once
// Bounded whole-file reading, replacement in one step, and an exclusive lock.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace brx::platform {

enum class ReadFault {
  not_found,    // the file or a folder on its path does not exist
  too_big,      // more than the cap was there to read
  not_regular,  // a file the program expects was something else (pipe, device, link, folder)
  other,
};

struct ReadError {
  ReadFault fault = ReadFault::other;
  std::string message;  // the system's description; empty for too_big
};

// What a read may find at a path. A path the user named is taken as it comes: links
// are followed and a pipe is waited on (`<(...)` and /dev/stdin are files too). A
// path the program chose itself may hold anything someone put there, so it is read
// only when it turns out to be a regular file, without ever waiting.
struct ReadRule {
  bool follow_links = true;
  bool regular_only = false;
};

// Reads to the end, but at most cap bytes: one byte more is `too_big`, and reading
// stops there, so an endless source costs no more than the cap. Never seeks.
std::expected<std::string, ReadError> read_file(const std::filesystem::path& path, std::size_t cap,
                                                ReadRule rule = {});
std::expected<std::string, ReadError> read_stream(std::FILE* in, std::size_t cap);

// Creates the folder and any missing folders above it; the ones it creates are
// owner-only, and the folder itself is made owner-only also when it was there.
std::expected<void, std::string> create_private_dirs(const std::filesystem::path& dir);

// An exclusive lock on a lock file, held until the object goes. Other holders of
// the same lock wait for it; nothing else is kept from the file.
class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  friend std::expected<FileLock, std::string> lock_file(const std::filesystem::path& path);
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;  // the system's own: a descriptor, or a handle
};

// Creates the lock file (owner-only) when missing and waits until the lock is ours.
std::expected<FileLock, std::string> lock_file(const std::filesystem::path& path);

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

// Removes the temporary files that replace_file left beside the target when its
// process died before it could (SIGKILL, a power cut). Only for a caller holding
// the lock that every replacer of the target holds while its own temporary file
// exists: any such file it sees then belongs to nobody. Failures are ignored; the
// next such call tries again.
void remove_abandoned_temp_files(const std::filesystem::path& target);

}  // namespace brx::platform
