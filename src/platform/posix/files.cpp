#include "platform/files.hpp"

#include "platform/interrupt.hpp"
#include "platform/temp_names.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

namespace brx::platform {
namespace {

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
    const int r = ::close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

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

// "<name>.tmp.<pid>.<16 hex digits>" beside the target.
// Reads until the end of input or one byte past the cap, whichever comes first.
std::expected<std::string, ReadError> read_capped(int fd, std::size_t cap) {
  std::string out;
  const std::size_t limit = cap + 1;
  while (out.size() < limit) {
    const std::size_t had = out.size();
    const std::size_t want = std::min<std::size_t>(limit - had, std::max<std::size_t>(had, 65536));
    out.resize(had + want);
    const ssize_t n = ::read(fd, out.data() + had, want);
    if (n < 0) {
      const int e = errno;
      out.resize(had);
      if (e == EINTR) continue;
      return std::unexpected(ReadError{ReadFault::other, describe_errno(e)});
    }
    out.resize(had + static_cast<std::size_t>(n));
    if (n == 0) return out;
  }
  return std::unexpected(ReadError{ReadFault::too_big, {}});
}

}  // namespace

std::expected<std::string, ReadError> read_file(const std::filesystem::path& path, std::size_t cap,
                                                ReadRule rule) {
  int flags = O_RDONLY | O_CLOEXEC;
  if (!rule.follow_links) flags |= O_NOFOLLOW;
  // Opening a pipe for reading waits for a writer; only a path the user named may do that.
  if (rule.regular_only) flags |= O_NONBLOCK;
  Fd fd(::open(path.c_str(), flags));
  if (fd.get() < 0) {
    const int e = errno;
    if (e == ELOOP && !rule.follow_links) return std::unexpected(ReadError{ReadFault::not_regular, describe_errno(e)});
    return std::unexpected(ReadError{e == ENOENT ? ReadFault::not_found : ReadFault::other, describe_errno(e)});
  }
  if (rule.regular_only) {
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(ReadError{ReadFault::other, describe_errno(errno)});
    // A folder reads as the system describes it; anything else gets its own words.
    if (S_ISDIR(st.st_mode)) return std::unexpected(ReadError{ReadFault::not_regular, describe_errno(EISDIR)});
    if (!S_ISREG(st.st_mode)) return std::unexpected(ReadError{ReadFault::not_regular, "not a regular file"});
  }
  return read_capped(fd.get(), cap);
}

std::expected<std::string, ReadError> read_stream(std::FILE* in, std::size_t cap) {
  return read_capped(::fileno(in), cap);
}

std::expected<void, std::string> create_private_dirs(const std::filesystem::path& dir) {
  std::filesystem::path at;
  for (const auto& part : dir) {
    at /= part;
    if (::mkdir(at.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return std::unexpected(describe_errno(errno));
  }
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0) return std::unexpected(describe_errno(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(describe_errno(ENOTDIR));
  // A folder made before, by hand or by an older program, may be open to others.
  if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return std::unexpected(describe_errno(errno));
  return {};
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileLock::~FileLock() {
  // Closing the descriptor releases the lock.
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::expected<FileLock, std::string> lock_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(describe_errno(errno));
  FileLock lock(fd);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(describe_errno(errno));
  }
  return lock;
}

void remove_abandoned_temp_files(const std::filesystem::path& target) {
  const std::string name = target.filename().string();
  const auto parent = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(parent, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    if (is_temp_name_of(it->path().filename().native(), name)) ::unlink(it->path().c_str());
  }
}

std::expected<void, ReplaceError> replace_file(const std::filesystem::path& target, std::string_view content) {
  const auto fail = [](ReplaceStage stage, int e) { return std::unexpected(ReplaceError{stage, describe_errno(e)}); };
  std::filesystem::path temp;
  std::optional<RemoveOnInterrupt> remove_on_interrupt;
  int raw = -1;
  for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
    temp = unique_temp_path(target, static_cast<unsigned long>(::getpid()));
    // Registered before the file exists: a signal at any later moment takes it away.
    remove_on_interrupt.emplace(temp);
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (raw < 0) {
      const int e = errno;
      remove_on_interrupt.reset();  // a name already taken is someone else's file
      if (e != EEXIST) return fail(ReplaceStage::Write, e);
    }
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
  if (::fsync(fd.get()) != 0) return discard(ReplaceStage::Write, errno);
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
