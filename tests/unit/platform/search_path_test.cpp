// The folders of a search path a bare program name is looked for in: those named from the
// root, in each system's form; what names a folder by the current one is left out.
#include "platform/search_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brx::platform {
namespace {

TEST(SearchFolders, OnlyFoldersNamedFromTheRootCount) {
  using Folders = std::vector<std::string>;
  const struct {
    std::string path;
    PathForm form;
    Folders folders;
  } rows[] = {
      {"/usr/bin:/bin", PathForm::Posix, {"/usr/bin", "/bin"}},
      // An empty entry, at either end or between two, stands for the current folder.
      {"/usr/bin:/bin:", PathForm::Posix, {"/usr/bin", "/bin"}},
      {":/usr/bin::/bin", PathForm::Posix, {"/usr/bin", "/bin"}},
      {"", PathForm::Posix, {}},
      {".:./bin:bin:../tools:~/bin:/opt/x/", PathForm::Posix, {"/opt/x/"}},
      // A Posix folder may hold anything else: a quote, a semicolon, a backslash.
      {"/a\"b;c\\d", PathForm::Posix, {"/a\"b;c\\d"}},
      {"\"/quoted\"", PathForm::Posix, {}},
      {"C:\\Windows;;\"C:\\Program Files\\x\";D:/tools;", PathForm::Windows,
       {"C:\\Windows", "C:\\Program Files\\x", "D:/tools"}},
      {"\\\\server\\share\\bin;\\\\?\\C:\\tools;//host/bin", PathForm::Windows,
       {"\\\\server\\share\\bin", "\\\\?\\C:\\tools", "//host/bin"}},
      // Relative to the current folder or to the current drive's.
      {".;bin;C:tools;\\tools;/tools;C:", PathForm::Windows, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(search_folders(std::string_view(row.path), row.form), row.folders);
  }
  EXPECT_EQ(search_folders(std::wstring_view(L".;C:\\tools;sub"), PathForm::Windows),
            std::vector<std::wstring>{L"C:\\tools"});
}

// What a program we start looks its own names up in: the same folders, nothing between them
// that would stand for the current one, a Windows folder without the quotes it was given in.
TEST(SearchFolders, TheChildsSearchPathHoldsThoseFoldersAlone) {
  const struct {
    std::string path;
    PathForm form;
    std::string child;
  } rows[] = {
      {"/usr/bin:/bin", PathForm::Posix, "/usr/bin:/bin"},
      {".::/usr/bin:bin::/bin:", PathForm::Posix, "/usr/bin:/bin"},
      {"/a\"b;c:/d", PathForm::Posix, "/a\"b;c:/d"},
      {".:bin:", PathForm::Posix, ""},
      {"", PathForm::Posix, ""},
      {".;C:\\Windows;;\"C:\\Program Files\\x\";bin;C:tools;\\\\srv\\s;", PathForm::Windows,
       "C:\\Windows;C:\\Program Files\\x;\\\\srv\\s"},
      {".;bin;;\\tools", PathForm::Windows, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(child_search_path(std::string_view(row.path), row.form), row.child);
  }
  EXPECT_EQ(child_search_path(std::wstring_view(L".;C:\\tools;sub;D:\\x"), PathForm::Windows), L"C:\\tools;D:\\x");
}

}  // namespace
}  // namespace brx::platform
