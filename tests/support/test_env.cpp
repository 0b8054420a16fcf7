/*
 * Gives each test a fresh private folder and a scrubbed environment: the listed variables are
 * unset, and on POSIX HOME and XDG_DATA_HOME point into the folder. Every change goes through set
 * or unset, which record a variable's value the first time it is touched. The destructor restores
 * each variable once, then deletes the folder.
 */
#include "support/test_env.hpp"

#include "platform/env.hpp"
#include "support/files.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace brx::test {
namespace {

// Variables that would redirect the program's requests, proxies, certificates or TLS key log; the
// proxy names appear in both cases.
constexpr const char* kCleared[] = {"BRX_BASE_URL", "BRX_READ_ONLY", "ALL_PROXY",     "all_proxy", "HTTPS_PROXY",
                                    "https_proxy",  "HTTP_PROXY",    "http_proxy",    "NO_PROXY",  "no_proxy",
                                    "SSLKEYLOGFILE", "CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR"};

// A new folder under the temporary folder, of the owner only where the system has modes:
// a name already taken is never reused, whoever took it.
std::filesystem::path make_own_folder() {
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  // create_directory returns false when the name exists, so a taken name is skipped, for at most
  // 100 draws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path dir = temp / unique_name("brx-test-");
    if (std::filesystem::create_directory(dir)) {
      // owner_all replaces the whole mode, leaving group and others no access.
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
      return dir;
    }
  }
  throw std::runtime_error("no folder of the test's own under " + temp.string());
}

}  // namespace

TestEnv::TestEnv() : root_(make_own_folder()) {
  for (const char* name : kCleared) unset(name);
#ifndef _WIN32
  // Created before HOME and XDG_DATA_HOME point at them, so the program finds them already
  // present.
  std::filesystem::create_directories(home());
  std::filesystem::create_directories(data_home());
  set("HOME", home().string());
  set("XDG_DATA_HOME", data_home().string());
#endif
}

TestEnv::~TestEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      platform::set_env(name.c_str(), *value);
    } else {
      platform::unset_env(name.c_str());
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void TestEnv::remember(const std::string& name) {
  // Only the first call records: a later set must not replace the value from before the test with
  // the test's own.
  if (saved_.contains(name)) return;
  saved_[name] = platform::get_env(name.c_str());
}

void TestEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  platform::set_env(name.c_str(), value);
}

void TestEnv::unset(const std::string& name) {
  remember(name);
  platform::unset_env(name.c_str());
}

#ifndef _WIN32
void TestEnv::write_credentials(std::string_view text) const { put_file(credentials_file(), text); }

std::optional<std::string> TestEnv::read_credentials() const {
  std::ifstream in(credentials_file(), std::ios::binary);
  // nullopt when the file is missing or cannot be opened, which is different from an empty file.
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
#endif

}  // namespace brx::test
