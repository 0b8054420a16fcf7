/*
 * Finds the user's home and local data folders. It uses HOME or XDG_DATA_HOME when set to an
 * absolute path, and otherwise the home from the password database, with .local/share below it for
 * the data folder.
 */
#include "platform/folders.hpp"

#include "platform/env.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace brx::platform {
namespace {

std::optional<std::filesystem::path> absolute_from_env(const char* name) {
  auto v = get_env(name);
  // An empty or relative value is ignored, as if the variable were unset.
  if (!v || v->empty()) return std::nullopt;
  std::filesystem::path p(*v);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

std::optional<std::filesystem::path> home_from_passwd() {
  // sysconf gives -1 when the system sets no size, and 16384 bytes are used then.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (auto h = absolute_from_env("HOME")) return h;
  return home_from_passwd();
}

std::optional<std::filesystem::path> local_app_data_dir() {
  if (auto x = absolute_from_env("XDG_DATA_HOME")) return x;
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".local" / "share";
}

}  // namespace brx::platform
