// Install, status and uninstall of the skill books for one harness, and the rules
// that keep directories the program did not make out of its hands.
#include "platform/files.hpp"
#include "skills/books.hpp"
#include "skills/installer.hpp"
#include "support/test_env.hpp"
#include "unit/skills/installer_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace brx::skills;
using namespace brx::testskills;
namespace fs = std::filesystem;

// The marker is accepted in two forms: an object whose cli, contract and book members are all
// texts, in any order, with extra members and surrounding whitespace allowed; or an array of
// exactly three texts. It is refused when book is missing, a key repeats, a member is not a text,
// the array has two or four elements, text follows the value, the text is not JSON, or the file is
// empty.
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
  // The comma expression writes the array marker first and then passes dir, so the read sees the
  // new file; the three texts fill cli, contract and book in that order.
  auto m = read_install_marker((put(dir / ".brx-install.json", R"(["a","b","c"])"), dir));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->cli, "a");
  EXPECT_EQ(m->contract, "b");
  EXPECT_EQ(m->book, "c");
  fs::remove(dir / ".brx-install.json");
  fs::create_directory(dir / ".brx-install.json");  // a directory in its place reads as none
  EXPECT_FALSE(read_install_marker(dir));
}

// The second round runs after SKILL.md was edited by hand and a stray file added, and must give
// the same report and rendered books. notes.txt surviving both rounds shows that install rewrites
// the files it owns and leaves other files in the book's folder.
TEST_P(Installer, InstallWritesRenderedBooksAndMarkersAndRepeats) {
  for (int round = 0; round < 2; ++round) {
    auto r = install_skills(Target::claude, scope());
    ASSERT_TRUE(r) << round;
    EXPECT_EQ(r->target, "claude");
    EXPECT_EQ(r->scope, as_str(scope()));
    EXPECT_EQ(r->root, root().string());
    ASSERT_EQ(r->installed.size(), 4u);
    std::size_t i = 0;
    // The report lists books in skill_books() order, so i walks both lists in step.
    for (const auto& b : skill_books()) {
      EXPECT_EQ(r->installed[i].name, b.key);
      EXPECT_EQ(r->installed[i].path, (root() / b.dir).string());
      EXPECT_EQ(slurp(root() / b.dir / "SKILL.md"), expected_book(b.key));
      // The marker is compact JSON holding the program's fixed cli and contract versions and the
      // book's own key.
      EXPECT_EQ(slurp(root() / b.dir / ".brx-install.json"),
                R"({"cli":"0.1.20","contract":"2.15","book":")" + std::string(b.key) + "\"}");
      ++i;
    }
    put(book("brx-guide") / "SKILL.md", "edited by hand");
    put(book("brx-guide") / "notes.txt", "kept");
  }
  EXPECT_EQ(slurp(book("brx-guide") / "notes.txt"), "kept");
}

// A marker-less folder at one book's place stops the whole install before any book is written, so
// no other book's folder appears. The message names the full path and is compared exactly.
TEST_P(Installer, ForeignDirectoryRefusesTheWholeTarget) {
  fs::create_directories(book("brx-guide"));
  auto r = install_skills(Target::claude, scope());
  ASSERT_FALSE(r);
  const auto* a = r.error().get<brx::err::Args>();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->message, book("brx-guide").string() +
                            " 已存在且不是 brx 装的（无 .brx-install.json），拒绝覆盖；请先自行处理该目录");
  EXPECT_FALSE(fs::exists(book("brx-factor")));
  EXPECT_FALSE(fs::exists(book("brx-strategy")));

  // A broken marker counts as none; so does a plain file in the book's place.
  put(book("brx-guide") / ".brx-install.json", R"({"cli":"0.1.20","contract":"2.15"})");
  EXPECT_FALSE(install_skills(Target::claude, scope()));
  fs::remove_all(book("brx-guide"));
  // The plain file is row 0 in the status below and reads as foreign; row 1, which has no folder
  // at all, does not.
  put(book("brx-factor"), "file");
  EXPECT_FALSE(install_skills(Target::claude, scope()));
  auto st = skills_status(Target::claude, scope());
  ASSERT_TRUE(st);
  ASSERT_EQ(st->books.size(), 4u);
  EXPECT_TRUE(st->books[0].foreign);
  EXPECT_FALSE(st->books[1].foreign);
}

// With nothing installed, status asks for an install and every row is clear, with no versions.
TEST_P(Installer, StatusRowsFollowTheMarkers) {
  auto empty = skills_status(Target::claude, scope());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->needs_install);
  for (const auto& b : empty->books) {
    EXPECT_FALSE(b.installed || b.stale || b.foreign) << b.name;
    EXPECT_FALSE(b.installed_cli || b.installed_contract);
  }
  EXPECT_FALSE(fs::exists(root()));  // status writes nothing

  ASSERT_TRUE(install_skills(Target::claude, scope()));
  fs::remove(book("brx-factor") / "SKILL.md");  // status never looks at the book itself
  // cli 0.1.19 is not the program's 0.1.20, so this row is stale rather than installed and reports
  // the marker's versions. One stale row is enough to set needs_install.
  put(book("brx-strategy") / ".brx-install.json", R"({"cli":"0.1.19","contract":"2.15","book":"strategy"})");
  put(book("brx-guide") / ".brx-install.json", R"({"cli":"0.1.20","contract":"2.15","book":"factor"})");
  auto st = skills_status(Target::claude, scope());
  ASSERT_TRUE(st);
  ASSERT_EQ(st->books.size(), 4u);
  EXPECT_TRUE(st->needs_install);
  EXPECT_TRUE(st->books[0].installed);
  EXPECT_FALSE(st->books[1].installed);
  EXPECT_TRUE(st->books[1].stale);
  EXPECT_EQ(st->books[1].installed_cli.value_or(""), "0.1.19");
  EXPECT_EQ(st->books[1].installed_contract.value_or(""), "2.15");
  EXPECT_TRUE(st->books[2].installed);  // another book's key in the marker is still a marker

  // Install rewrites the stale marker with the current versions, so needs_install clears.
  ASSERT_TRUE(install_skills(Target::claude, scope()));  // overwrites the stale marker
  auto again = skills_status(Target::claude, scope());
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->needs_install);
}

// With nothing on disk, every row is skipped as absent. After that, the guide book loses its
// marker and is kept as foreign. The strategy book's stale marker still makes it removable. The
// unrelated folder under root() is never touched.
TEST_P(Installer, UninstallRemovesOnlyMarkedBooks) {
  auto none = uninstall_skills_for(Target::claude, scope());
  ASSERT_TRUE(none);
  for (const auto& b : none->books) {
    EXPECT_FALSE(b.removed);
    EXPECT_EQ(b.skipped.value_or(""), "absent");
  }
  ASSERT_TRUE(install_skills(Target::claude, scope()));
  fs::remove(book("brx-guide") / ".brx-install.json");
  put(book("brx-strategy") / ".brx-install.json", R"({"cli":"9","contract":"9","book":"strategy"})");
  put(root() / "other" / "x", "x");

  auto r = uninstall_skills_for(Target::claude, scope());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->books.size(), 4u);
  EXPECT_TRUE(r->books[0].removed);
  EXPECT_TRUE(r->books[1].removed);  // a stale marker is still the program's own
  EXPECT_FALSE(r->books[2].removed);
  EXPECT_EQ(r->books[2].skipped.value_or(""), "foreign");
  EXPECT_TRUE(r->books[3].removed);
  EXPECT_FALSE(fs::exists(book("brx-factor")));
  EXPECT_TRUE(fs::exists(book("brx-guide") / "SKILL.md"));
  EXPECT_TRUE(fs::exists(root() / "other" / "x"));
}

// The project's folder is the current one, which any system lets a test make its own.
INSTANTIATE_TEST_SUITE_P(Project, Installer,
                         ::testing::Values(Place{SkillScope::Project, [](const brx::test::TestEnv& env) {
                                                  // SetUp creates this folder and makes it the current
                                                  // one, so root() is project/.claude/skills there.
                                                  return env.root() / "project";
                                                }}));

}  // namespace
