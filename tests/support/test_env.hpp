#pragma once
// A test's own environment: a temporary HOME and XDG_DATA_HOME, and none of the
// variables that would change what the program does (base address, read-only
// switch, proxies, TLS key log). Everything is restored when it ends.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brx::test {

class TestEnv {
 public:
  TestEnv();
  ~TestEnv();
  TestEnv(const TestEnv&) = delete;
  TestEnv& operator=(const TestEnv&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path data_home() const { return root_ / "data"; }
  // Where the program keeps its credentials under this environment.
  std::filesystem::path credentials_file() const { return data_home() / "brx" / "credentials"; }

  // Changed for this process until the environment ends.
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

  // Writes the credentials file (creating its folder).
  void write_credentials(std::string_view text) const;
  std::optional<std::string> read_credentials() const;

 private:
  void remember(const std::string& name);

  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;  // values before the test
};

}  // namespace brx::test
