// The installer where POSIX alone can show it: a link inside a book, a write that fails
// for everyone (an rlimit), and the user scope, whose home has to be the test's own (on
// Windows no one process can be given a profile of its own: support/test_env.hpp).
#include "skills/books.hpp"
#include "skills/installer.hpp"
#include "support/file_size_limit.hpp"
#include "support/test_env.hpp"
#include "unit/skills/installer_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace brx::skills;
using namespace brx::testskills;
namespace fs = std::filesystem;

// Links in a book are removed as links: what they lead to stays.
TEST_P(Installer, UninstallLeavesWhatALinkLeadsTo) {
  ASSERT_TRUE(install_skills(Target::claude, scope()));
  fs::create_directories(env.root() / "outside");
  put(env.root() / "outside" / "keep.txt", "keep");
  fs::create_symlink(env.root() / "outside", book("brx-factor") / "link");

  auto r = uninstall_skills_for(Target::claude, scope());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->books.size(), 4u);
  EXPECT_TRUE(r->books[0].removed);
  EXPECT_FALSE(fs::exists(book("brx-factor")));
  EXPECT_EQ(slurp(env.root() / "outside" / "keep.txt"), "keep");  // links are not followed
}

// Books are written in order and each replaced whole: a failed write ends the
// install, what was written before it stays, and what comes after is not touched.
TEST_P(Installer, WriteFailureStopsWithoutRollingBack) {
  ASSERT_TRUE(install_skills(Target::claude, scope()));
  const auto books = skill_books();
  ASSERT_EQ(books.size(), 4u);
  for (const auto& b : books) put(root() / b.dir / "SKILL.md", "edited by hand");
  // Room for the first book but not for the second, which is larger; root gets no more.
  const std::size_t room = expected_book(books[0].key).size();
  ASSERT_GT(expected_book(books[1].key).size(), room);
  const auto r = [&] {
    brx::test::FileSizeLimit limit(room);
    return install_skills(Target::claude, scope());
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

INSTANTIATE_TEST_SUITE_P(User, Installer,
                         ::testing::Values(Place{SkillScope::User,
                                                 [](const brx::test::TestEnv& env) { return env.home(); }}));

}  // namespace
