#include "support/test_env.hpp"

#include "support/files.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace brx::test {
namespace {

constexpr const char* kCleared[] = {"BRX_BASE_URL", "BRX_READ_ONLY", "ALL_PROXY",     "all_proxy", "HTTPS_PROXY",
                                    "https_proxy",  "HTTP_PROXY",    "http_proxy",    "NO_PROXY",  "no_proxy",
                                    "SSLKEYLOGFILE", "CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR"};

}  // namespace

TestEnv::TestEnv() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "brx-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = tmpl;
  std::filesystem::create_directories(home());
  std::filesystem::create_directories(data_home());
  for (const char* name : kCleared) unset(name);
  set("HOME", home().string());
  set("XDG_DATA_HOME", data_home().string());
}

TestEnv::~TestEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void TestEnv::remember(const std::string& name) {
  if (saved_.contains(name)) return;
  const char* v = std::getenv(name.c_str());
  saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
}

void TestEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void TestEnv::unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
}

void TestEnv::write_credentials(std::string_view text) const { put_file(credentials_file(), text); }

std::optional<std::string> TestEnv::read_credentials() const {
  std::ifstream in(credentials_file(), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace brx::test
