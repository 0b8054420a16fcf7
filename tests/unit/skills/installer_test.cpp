// Install, status and uninstall of the skill books for one harness, and the rules
// that keep directories the program did not make out of its hands.
#include "platform/files.hpp"
#include "skills/books.hpp"
#include "skills/installer.hpp"
#include "support/file_size_limit.hpp"
#include "support/test_env.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace brx::skills;
namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A book's SKILL.md as its Markdown file in the source tree reads: the configured web
// address in place of its token, the common section (without its final line breaks)
// in place of the placeholder line's marker.
std::string expected_book(std::string_view key) {
  const fs::path dir = BRX_BOOK_DIR;
  std::string common = slurp(dir / "common.md");
  while (!common.empty() && (common.back() == '\n' || common.back() == ' ')) common.pop_back();
  std::string text = slurp(dir / (std::string(key) + ".md"));
  replace_all(text, "<!-- COMMON -->", common);
  replace_all(text, "@BRX_WEB_APP_URL@", BRX_WEB_APP_URL);
  return text;
}

class Installer : public ::testing::Test {
 protected:
  brx::test::TestEnv env;
  fs::path root() const { return env.home() / ".claude" / "skills"; }
  fs::path book(const char* dir) const { return root() / dir; }
  void SetUp() override { fs::create_directories(env.home()); }
};

TEST(InstallMarker, AcceptedAndRefusedForms) {
  brx::test::TestEnv env;
  const fs::path dir = env.root() / "book";
  struct Row {
    std::string text;
    bool valid;
  } rows[] = {
      {R"({"cli":"0.1.20","contract":"2.15","book":"guide"})", true},
      {" \n{\"book\":\"x\",\"extra\":1,\"contract\":\"c\",\"cli\":\"v\"}\n ", true},
      {R"(["0.1.20","2.15","factor"])", true},
      {R"({"cli":"0.1.20","contract":"2.15"})", false},
      {R"({"cli":"0.1.20","cli":"0.1.20","contract":"2.15","book":"guide"})", false},
      {R"({"cli":1,"contract":"2.15","book":"guide"})", false},
      {R"(["0.1.20","2.15"])", false},
      {R"(["0.1.20","2.15","a","b"])", false},
      {R"({"cli":"0.1.20","contract":"2.15","book":"guide"} x)", false},
      {"not json", false},
      {"", false},
  };
  for (const auto& r : rows) {
    put(dir / ".brx-install.json", r.text);
    EXPECT_EQ(read_install_marker(dir).has_value(), r.valid) << r.text;
  }
  auto m = read_install_marker((put(dir / ".brx-install.json", R"(["a","b","c"])"), dir));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->cli, "a");
  EXPECT_EQ(m->contract, "b");
  EXPECT_EQ(m->book, "c");
  fs::remove(dir / ".brx-install.json");
  fs::create_directory(dir / ".brx-install.json");  // a directory in its place reads as none
  EXPECT_FALSE(read_install_marker(dir));
}

TEST_F(Installer, InstallWritesRenderedBooksAndMarkersAndRepeats) {
  for (int round = 0; round < 2; ++round) {
    auto r = install_skills(Target::claude, SkillScope::User);
    ASSERT_TRUE(r) << round;
    EXPECT_EQ(r->target, "claude");
    EXPECT_EQ(r->scope, "user");
    EXPECT_EQ(r->root, root().string());
    ASSERT_EQ(r->installed.size(), 4u);
    std::size_t i = 0;
    for (const auto& b : skill_books()) {
      EXPECT_EQ(r->installed[i].name, b.key);
      EXPECT_EQ(r->installed[i].path, (root() / b.dir).string());
      EXPECT_EQ(slurp(root() / b.dir / "SKILL.md"), expected_book(b.key));
      EXPECT_EQ(slurp(root() / b.dir / ".brx-install.json"),
                R"({"cli":"0.1.20","contract":"2.15","book":")" + std::string(b.key) + "\"}");
      ++i;
    }
    put(book("brx-guide") / "SKILL.md", "edited by hand");
    put(book("brx-guide") / "notes.txt", "kept");
  }
  EXPECT_EQ(slurp(book("brx-guide") / "notes.txt"), "kept");
}

TEST_F(Installer, ForeignDirectoryRefusesTheWholeTarget) {
  fs::create_directories(book("brx-guide"));
  auto r = install_skills(Target::claude, SkillScope::User);
  ASSERT_FALSE(r);
  const auto* a = r.error().get<brx::err::Args>();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->message, book("brx-guide").string() +
                            " 已存在且不是 brx 装的（无 .brx-install.json），拒绝覆盖；请先自行处理该目录");
  EXPECT_FALSE(fs::exists(book("brx-factor")));
  EXPECT_FALSE(fs::exists(book("brx-strategy")));

  // A broken marker counts as none; so does a plain file in the book's place.
  put(book("brx-guide") / ".brx-install.json", R"({"cli":"0.1.20","contract":"2.15"})");
  EXPECT_FALSE(install_skills(Target::claude, SkillScope::User));
  fs::remove_all(book("brx-guide"));
  put(book("brx-factor"), "file");
  EXPECT_FALSE(install_skills(Target::claude, SkillScope::User));
  auto st = skills_status(Target::claude, SkillScope::User);
  ASSERT_TRUE(st);
  ASSERT_EQ(st->books.size(), 4u);
  EXPECT_TRUE(st->books[0].foreign);
  EXPECT_FALSE(st->books[1].foreign);
}

TEST_F(Installer, StatusRowsFollowTheMarkers) {
  auto empty = skills_status(Target::claude, SkillScope::User);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->needs_install);
  for (const auto& b : empty->books) {
    EXPECT_FALSE(b.installed || b.stale || b.foreign) << b.name;
    EXPECT_FALSE(b.installed_cli || b.installed_contract);
  }
  EXPECT_FALSE(fs::exists(root()));  // status writes nothing

  ASSERT_TRUE(install_skills(Target::claude, SkillScope::User));
  fs::remove(book("brx-factor") / "SKILL.md");  // status never looks at the book itself
  put(book("brx-strategy") / ".brx-install.json", R"({"cli":"0.1.19","contract":"2.15","book":"strategy"})");
  put(book("brx-guide") / ".brx-install.json", R"({"cli":"0.1.20","contract":"2.15","book":"factor"})");
  auto st = skills_status(Target::claude, SkillScope::User);
  ASSERT_TRUE(st);
  ASSERT_EQ(st->books.size(), 4u);
  EXPECT_TRUE(st->needs_install);
  EXPECT_TRUE(st->books[0].installed);
  EXPECT_FALSE(st->books[1].installed);
  EXPECT_TRUE(st->books[1].stale);
  EXPECT_EQ(st->books[1].installed_cli.value_or(""), "0.1.19");
  EXPECT_EQ(st->books[1].installed_contract.value_or(""), "2.15");
  EXPECT_TRUE(st->books[2].installed);  // another book's key in the marker is still a marker

  ASSERT_TRUE(install_skills(Target::claude, SkillScope::User));  // overwrites the stale marker
  auto again = skills_status(Target::claude, SkillScope::User);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->needs_install);
}

TEST_F(Installer, UninstallRemovesOnlyMarkedBooks) {
  auto none = uninstall_skills_for(Target::claude, SkillScope::User);
  ASSERT_TRUE(none);
  for (const auto& b : none->books) {
    EXPECT_FALSE(b.removed);
    EXPECT_EQ(b.skipped.value_or(""), "absent");
  }
  ASSERT_TRUE(install_skills(Target::claude, SkillScope::User));
  fs::remove(book("brx-guide") / ".brx-install.json");
  put(book("brx-strategy") / ".brx-install.json", R"({"cli":"9","contract":"9","book":"strategy"})");
  fs::create_directories(env.root() / "outside");
  put(env.root() / "outside" / "keep.txt", "keep");
  fs::create_symlink(env.root() / "outside", book("brx-factor") / "link");
  put(root() / "other" / "x", "x");

  auto r = uninstall_skills_for(Target::claude, SkillScope::User);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->books.size(), 4u);
  EXPECT_TRUE(r->books[0].removed);
  EXPECT_TRUE(r->books[1].removed);  // a stale marker is still the program's own
  EXPECT_FALSE(r->books[2].removed);
  EXPECT_EQ(r->books[2].skipped.value_or(""), "foreign");
  EXPECT_TRUE(r->books[3].removed);
  EXPECT_FALSE(fs::exists(book("brx-factor")));
  EXPECT_TRUE(fs::exists(book("brx-guide") / "SKILL.md"));
  EXPECT_EQ(slurp(env.root() / "outside" / "keep.txt"), "keep");  // links are not followed
  EXPECT_TRUE(fs::exists(root() / "other" / "x"));
}

// Books are written in order and each replaced whole: a failed write ends the
// install, what was written before it stays, and what comes after is not touched.
TEST_F(Installer, WriteFailureStopsWithoutRollingBack) {
  ASSERT_TRUE(install_skills(Target::claude, SkillScope::User));
  const auto books = skill_books();
  ASSERT_EQ(books.size(), 4u);
  for (const auto& b : books) put(root() / b.dir / "SKILL.md", "edited by hand");
  // Room for the first book but not for the second, which is larger; root gets no more.
  const std::size_t room = expected_book(books[0].key).size();
  ASSERT_GT(expected_book(books[1].key).size(), room);
  const auto r = [&] {
    brx::test::FileSizeLimit limit(room);
    return install_skills(Target::claude, SkillScope::User);
  }();
  ASSERT_FALSE(r);
  const auto* i = r.error().get<brx::err::Internal>();
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->message, "写入 SKILL.md 失败: File too large");
  EXPECT_EQ(slurp(root() / books[0].dir / "SKILL.md"), expected_book(books[0].key));
  for (std::size_t n = 1; n < books.size(); ++n) {
    EXPECT_EQ(slurp(root() / books[n].dir / "SKILL.md"), "edited by hand") << books[n].key;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(root() / books[1].dir), {}), 2);  // no temporary file left
}

}  // namespace
