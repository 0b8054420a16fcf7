#pragma once
// The books of one harness installed in one scope, and the files a test looks at there.
#include "skills/installer.hpp"
#include "skills/targets.hpp"
#include "support/test_env.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace brx::testskills {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A book's SKILL.md as its Markdown file in the source tree reads: the configured web
// address in place of its token, the common section (without its final line breaks)
// in place of the placeholder line's marker.
inline std::string expected_book(std::string_view key) {
  const fs::path dir = BRX_BOOK_DIR;
  std::string common = slurp(dir / "common.md");
  while (!common.empty() && (common.back() == '\n' || common.back() == ' ')) common.pop_back();
  std::string text = slurp(dir / (std::string(key) + ".md"));
  replace_all(text, "<!-- COMMON -->", common);
  replace_all(text, "@BRX_WEB_APP_URL@", BRX_WEB_APP_URL);
  return text;
}

// A scope, and the folder of the test's own that its harness folders are in: the home
// for the user scope (POSIX only: support/test_env.hpp), the current folder for the
// project scope, which the test makes its own folder.
struct Place {
  skills::SkillScope scope;
  fs::path (*base)(const test::TestEnv& env);
};

inline void PrintTo(const Place& place, std::ostream* out) { *out << skills::as_str(place.scope); }

class Installer : public ::testing::TestWithParam<Place> {
 protected:
  test::TestEnv env;

  skills::SkillScope scope() const { return GetParam().scope; }
  fs::path root() const { return base_ / ".claude" / "skills"; }
  fs::path book(const char* dir) const { return root() / dir; }

  void SetUp() override {
    base_ = GetParam().base(env);
    fs::create_directories(base_);
    if (scope() == skills::SkillScope::Project) {
      left_ = fs::current_path();
      fs::current_path(base_);
      base_ = fs::current_path();  // as the program reads it
    }
  }
  void TearDown() override {
    if (!left_.empty()) fs::current_path(left_);
  }

 private:
  fs::path base_;
  fs::path left_;  // the current folder before the test
};

}  // namespace brx::testskills
