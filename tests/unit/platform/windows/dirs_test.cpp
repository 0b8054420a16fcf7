// The Windows forms of the folder road: removal that takes links away as links and
// never what they lead to, read-only entries, and what counts as a folder.
#include "platform/dirs.hpp"

#include "platform/text.hpp"
#include "unit/platform/windows/scratch.hpp"

#include <windows.h>

#include <gtest/gtest.h>

namespace brx::platform {
namespace {

namespace fs = std::filesystem;
using test::exists_itself;
using test::Scratch;
using test::write_file;

// Two attributes are set before removal: one on a file and one on the folder "a" that still holds
// content. remove_tree must get past both. Afterwards it is also called on a path that no longer
// exists and on a plain file, and both calls must return true.
TEST(WindowsDirs, RemoveTreeTakesEverythingBelowReadOnlyToo) {
  Scratch s;
  const fs::path tree = s.dir() / L"\u6280\u80FD";  // 技能
  ASSERT_TRUE(create_dirs(tree / L"a" / L"b"));
  ASSERT_TRUE(write_file(tree / L"a" / L"b" / L"\u6587\u4EF6.md", "x"));
  ASSERT_TRUE(write_file(tree / L"read-only", "x"));
  ASSERT_TRUE(::SetFileAttributesW((tree / L"read-only").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::SetFileAttributesW((tree / L"a").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(remove_tree(tree));
  EXPECT_FALSE(exists_itself(tree));
  EXPECT_TRUE(remove_tree(tree));  // nothing there is nothing to do
  ASSERT_TRUE(write_file(s.dir() / L"file", "x"));
  EXPECT_TRUE(remove_tree(s.dir() / L"file"));
  EXPECT_FALSE(exists_itself(s.dir() / L"file"));
}

// Both links point at "outside", which holds a file at its top and another one level down. The
// junction sits two levels inside the tree and the symlink at its top. If either kept file is gone
// afterwards, removal went through a link instead of taking the link away.
TEST(WindowsDirs, RemoveTreeTakesLinksAwayAndNeverWhatTheyLeadTo) {
  Scratch s;
  const fs::path outside = s.dir() / L"outside";
  ASSERT_TRUE(create_dirs(outside / L"deep"));
  ASSERT_TRUE(write_file(outside / L"deep" / L"kept", "x"));
  ASSERT_TRUE(write_file(outside / L"kept", "x"));
  const fs::path tree = s.dir() / L"tree";
  ASSERT_TRUE(create_dirs(tree / L"sub"));
  if (!test::make_junction(tree / L"sub" / L"junction", outside)) GTEST_SKIP() << "no junctions here (wine 8)";
  // Making a symbolic link can fail for lack of rights. The checks still run with the junction
  // alone, and the skip is reported only after them.
  const bool symlink = test::make_dir_symlink(tree / L"symlink", outside);
  ASSERT_TRUE(remove_tree(tree));
  EXPECT_FALSE(exists_itself(tree));
  EXPECT_TRUE(exists_itself(outside / L"kept"));
  EXPECT_TRUE(exists_itself(outside / L"deep" / L"kept"));
  // The skip comes last so the junction case has already been checked when the symlink could not
  // be made.
  if (!symlink) GTEST_SKIP() << "no symbolic links for this user: the junction alone was tried";
}

TEST(WindowsDirs, LinksAreFollowedToSayWhatIsThere) {
  Scratch s;
  ASSERT_TRUE(create_dirs(s.dir() / L"folder"));
  ASSERT_TRUE(write_file(s.dir() / L"file", "x"));
  EXPECT_TRUE(path_exists(s.dir() / L"folder"));
  EXPECT_TRUE(platform::is_directory(s.dir() / L"folder"));
  EXPECT_TRUE(path_exists(s.dir() / L"file"));
  EXPECT_FALSE(platform::is_directory(s.dir() / L"file"));
  EXPECT_FALSE(path_exists(s.dir() / L"none"));
  EXPECT_FALSE(platform::is_directory(s.dir() / L"none" / L"x"));

  if (!test::make_junction(s.dir() / L"junction", s.dir() / L"folder")) GTEST_SKIP() << "no junctions here (wine 8)";
  EXPECT_TRUE(platform::is_directory(s.dir() / L"junction"));
  // Nothing named "gone" is ever created, so this junction leads nowhere. The link itself exists,
  // while path_exists and is_directory, which follow it, find nothing.
  ASSERT_TRUE(test::make_junction(s.dir() / L"dangling", s.dir() / L"gone"));
  EXPECT_TRUE(exists_itself(s.dir() / L"dangling"));
  EXPECT_FALSE(path_exists(s.dir() / L"dangling"));
  EXPECT_FALSE(platform::is_directory(s.dir() / L"dangling"));
}

TEST(WindowsDirs, CreateDirsRefusesANonFolderInTheWay) {
  Scratch s;
  // The empty last component leaves a trailing separator on the path, and create_dirs must accept
  // it.
  ASSERT_TRUE(create_dirs(s.dir() / L"a" / L"b" / L""));
  EXPECT_TRUE(platform::is_directory(s.dir() / L"a" / L"b"));
  EXPECT_TRUE(create_dirs(s.dir() / L"a"));  // there already
  ASSERT_TRUE(write_file(s.dir() / L"file", "x"));
  // The file is in the way at the end of the path, just above it, and two levels above it. Each
  // call must fail with some error text.
  for (const fs::path& p : {s.dir() / L"file", s.dir() / L"file" / L"below", s.dir() / L"file" / L"x" / L"y"}) {
    const auto r = create_dirs(p);
    ASSERT_FALSE(r) << path_text(p);
    EXPECT_FALSE(r.error().empty());
  }
}

// Past MAX_PATH, where the plain calls stop: a project's skill folders deep in a tree.
TEST(WindowsDirs, PathsPastMaxPathWorkAsShortOnes) {
  Scratch s;
  const fs::path top = s.dir() / std::wstring(100, L'a');
  const fs::path dir = top / std::wstring(100, L'b') / L"." / std::wstring(100, L'c');
  // Three components of 100 characters plus separators come to more than 300, past MAX_PATH (260)
  // whatever the scratch folder's own length.
  ASSERT_GT(dir.native().size(), static_cast<std::size_t>(MAX_PATH));
  ASSERT_TRUE(create_dirs(dir / L"d"));
  EXPECT_TRUE(create_dirs(dir));
  EXPECT_TRUE(platform::is_directory(dir / L"d"));
  // The file is written by a path without the "." component. Finding it by way of dir shows that
  // "." is resolved in long paths.
  ASSERT_TRUE(write_file(test::extended(top / std::wstring(100, L'b') / std::wstring(100, L'c') / L"f"), "x"));
  EXPECT_TRUE(path_exists(dir / L"f"));
  EXPECT_FALSE(platform::is_directory(dir / L"f"));
  EXPECT_FALSE(path_exists(dir / L"none"));
  // The file "f" is in the way, so this fails in the long form just as it does for short paths.
  EXPECT_FALSE(create_dirs(dir / L"f" / L"below"));
  ASSERT_TRUE(remove_tree(top));
  EXPECT_FALSE(exists_itself(top));
}

TEST(WindowsDirs, TheCurrentFolderByItsWideName) {
  Scratch s;
  const fs::path dir = s.dir() / L"\u5F53\u524D";  // 当前
  ASSERT_TRUE(create_dirs(dir));
  wchar_t before[MAX_PATH + 1];
  ::GetCurrentDirectoryW(MAX_PATH + 1, before);
  ASSERT_TRUE(::SetCurrentDirectoryW(dir.c_str()));
  const auto got = current_dir();
  ::SetCurrentDirectoryW(before);
  ASSERT_TRUE(got) << got.error();
  // The comparison is on native(), so the wide name must come back exactly as set, without passing
  // through a narrow code page.
  EXPECT_EQ(got->native(), dir.native());
}

}  // namespace
}  // namespace brx::platform
