/*
 * Whole-file reading, private folder creation and whole-file replacement on raw POSIX descriptors,
 * with each failure turned into the system's text for errno. Fd closes a descriptor on every early
 * return, write_all pushes a buffer out across short writes, and unique_temp_path names the
 * sibling file that replace_file writes before renaming it over the target.
 */
#include "platform/files.hpp"

#include "platform/random.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace brx::platform {
namespace {

// Every failure below reports its errno through this, so the messages are the system's own
// wording.
std::string describe_errno(int e) { return std::system_category().message(e); }

// Owns a descriptor so that every early return closes it.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting the failure that a late write error may surface as.
  int close() {
    // Setting fd_ to -1 keeps the destructor from closing the same descriptor a second time.
    const int r = ::close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

// A single write may take only part of the data, so the loop runs until all of it is out. On
// false, errno still holds the cause for the caller to report.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Builds target + ".tmp.<pid>.<16 hex digits>", for example config.toml.tmp.4242.00c0ffee12345678.
// The pid keeps processes apart and the random part keeps calls within one process apart. The 48
// bytes hold the 5-character prefix, a 64-bit pid, a dot, 16 digits and the NUL.
std::filesystem::path unique_temp_path(const std::filesystem::path& target) {
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".tmp.%ld.%016llx", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(random_between(0, UINT64_MAX)));
  std::filesystem::path p = target;
  p += suffix;
  return p;
}

}  // namespace

// ENOENT at open is the one failure flagged as not found. After that the file is read in 16 KiB
// chunks until read returns 0, and EINTR is retried.
std::expected<std::string, FileReadError> read_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int e = errno;
    return std::unexpected(FileReadError{e == ENOENT, describe_errno(e)});
  }
  std::string out;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FileReadError{false, describe_errno(errno)});
    }
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

std::expected<void, std::string> create_private_dirs(const std::filesystem::path& dir) {
  std::filesystem::path at;
  for (const auto& part : dir) {
    at /= part;
    // EEXIST counts as success, so a folder that is already there keeps its mode, and a non-folder
    // at that name is caught by the stat below.
    if (::mkdir(at.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return std::unexpected(describe_errno(errno));
  }
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0) return std::unexpected(describe_errno(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(describe_errno(ENOTDIR));
  return {};
}

std::expected<void, ReplaceError> replace_file(const std::filesystem::path& target, std::string_view content) {
  const auto fail = [](ReplaceStage stage, int e) { return std::unexpected(ReplaceError{stage, describe_errno(e)}); };
  std::filesystem::path temp;
  int raw = -1;
  // Only a name collision (EEXIST) leads to a retry. O_NOFOLLOW keeps a link planted at the temp
  // name from being followed.
  for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
    temp = unique_temp_path(target);
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (raw < 0 && errno != EEXIST) return fail(ReplaceStage::Write, errno);
  }
  if (raw < 0) return fail(ReplaceStage::Write, EEXIST);
  Fd fd(raw);
  const auto discard = [&](ReplaceStage stage, int e) {
    ::unlink(temp.c_str());
    return fail(stage, e);
  };
  // The mode given to open is narrowed by the umask; the file must end up exactly owner-only.
  if (::fchmod(fd.get(), 0600) != 0) return discard(ReplaceStage::Write, errno);
  if (!write_all(fd.get(), content)) return discard(ReplaceStage::Write, errno);
  // The data must be on disk before the rename, or a crash could leave the target's name pointing
  // at an incomplete file.
  if (::fsync(fd.get()) != 0) return discard(ReplaceStage::Write, errno);
  // close can report a write error that was deferred, so it is checked before the rename commits.
  if (fd.close() != 0) return discard(ReplaceStage::Write, errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return discard(ReplaceStage::Commit, errno);
  // The rename itself reaches the disk with the folder's entry; a failure here
  // leaves the new file in place, so it is not reported.
  const auto parent = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  if (int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace brx::platform
