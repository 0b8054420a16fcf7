/*
 * Filesystem queries and changes that report a failure as the error code's message instead of
 * throwing.
 */
#include "platform/dirs.hpp"

#include <system_error>

namespace brx::platform {

std::expected<std::filesystem::path, std::string> current_dir() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  if (ec) return std::unexpected(ec.message());
  return p;
}

bool path_exists(const std::filesystem::path& path) {
  // status follows symbolic links, so a link that points to nothing reads as absent. So does any
  // path whose check fails, such as one under a folder without search permission.
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  return !ec;
}

bool is_directory(const std::filesystem::path& path) {
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  return !ec && std::filesystem::is_directory(st);
}

std::expected<void, std::string> create_dirs(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(ec.message());
  // create_directories reports success without creating anything when a non-folder is in the way.
  if (!platform::is_directory(dir)) return std::unexpected(std::make_error_code(std::errc::not_a_directory).message());
  return {};
}

// On a missing path, remove_all removes nothing and reports no error.
std::expected<void, std::string> remove_tree(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

}  // namespace brx::platform
