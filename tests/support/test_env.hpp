#pragma once
// A test's own environment: a temporary folder, and none of the variables that would
// change what the program does (base address, read-only switch, proxies, TLS key log).
// On POSIX it also gives the program a home and a data folder of the test's own (HOME
// and XDG_DATA_HOME). Everything is restored when it ends.
//
// Windows has no such pair: the program finds the profile and LocalAppData as the user's
// known folders, and nothing one process may change steers them for that process alone.
// USERPROFILE and LOCALAPPDATA do not (nor do they under wine), and under wine neither does
// HKCU overridden by a key of the process's own; the user's own settings would, for every
// program of the user at once. So on Windows the environment has no home or data folder,
// and a test whose program has to read or write there runs on POSIX only.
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

  // A folder of the test's own, removed with everything in it at the end.
  const std::filesystem::path& root() const { return root_; }
#ifndef _WIN32
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path data_home() const { return root_ / "data"; }
  // Where the program keeps its credentials under this environment.
  std::filesystem::path credentials_file() const { return data_home() / "brx" / "credentials"; }

  // Writes the credentials file (creating its folder).
  void write_credentials(std::string_view text) const;
  std::optional<std::string> read_credentials() const;
#endif

  // Changed for this process until the environment ends.
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);

  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;  // values before the test
};

}  // namespace brx::test
