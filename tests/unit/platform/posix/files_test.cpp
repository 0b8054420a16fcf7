// Bounded reading: what each kind of entry at a path gives under each rule, and
// that reading stops one byte past the cap.
#include "platform/files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace brx::platform {
namespace {

namespace fs = std::filesystem;

// Scratch makes a fresh temporary folder with mkdtemp and removes it, with everything in it, on
// destruction; should mkdtemp fail, dir_ stays empty and every path built from it is relative.
class Scratch {
 public:
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "brx-files-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the template is a mutable string
    // handed over by data().
    if (::mkdtemp(tmpl.data()) != nullptr) dir_ = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// Binary mode writes the text byte for byte, replacing any earlier contents; the temporary stream
// closes at the end of the statement, before any read.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Folds a result into one string so that each case checks a single expected text: "text " plus the
// contents, or the fault's name, with the message for not_regular and other.
std::string outcome(const std::expected<std::string, ReadError>& r) {
  if (r) return "text " + *r;
  switch (r.error().fault) {
    case ReadFault::not_found: return "not_found";
    case ReadFault::too_big: return "too_big";
    case ReadFault::not_regular: return "not_regular " + r.error().message;
    case ReadFault::other: return "other " + r.error().message;
  }
  return "?";
}

constexpr ReadRule kNamed{};                                         // as a user names a file
// kOwn differs from this rule only in follow_links; kNamed takes ReadRule's defaults.
constexpr ReadRule kOwnFollowing{.follow_links = true, .regular_only = true};   // the credentials file
constexpr ReadRule kOwn{.follow_links = false, .regular_only = true};           // an install marker

TEST(BoundedRead, WhatEachEntryGives) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& at)> make;
    ReadRule rule;
    std::size_t cap;
    std::string expected;
  };
  // The makers capture by value, so each Case keeps its own text or target once the factory has
  // returned.
  const auto file = [](std::string text) { return [text](const fs::path& at) { write(at, text); }; };
  const auto link_to = [](fs::path target) { return [target](const fs::path& at) { fs::create_symlink(target, at); }; };
  const auto fifo = [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); };
  const auto folder = [](const fs::path& at) { fs::create_directory(at); };
  // The cap is inclusive: "abc" under a cap of 3 is read whole, while "abcd" gives too_big. A link
  // not followed fails with the ELOOP text.
  const Case cases[] = {
      {"a file within the cap", file("abc"), kNamed, 3, "text abc"},
      {"an empty file", file(""), kOwn, 0, "text "},
      {"one byte past the cap", file("abcd"), kOwn, 3, "too_big"},
      {"nothing there", nullptr, kOwn, 10, "not_found"},
      {"an endless device named by the user", link_to("/dev/zero"), kNamed, 1 << 20, "too_big"},
      {"a link, followed", link_to("target"), kOwnFollowing, 10, "text linked"},
      {"a link, not followed", link_to("target"), kOwn, 10, "not_regular Too many levels of symbolic links"},
      {"a link to a device", link_to("/dev/zero"), kOwnFollowing, 10, "not_regular not a regular file"},
      {"a pipe nobody writes to", fifo, kOwn, 10, "not_regular not a regular file"},
      {"a folder the program expected a file in", folder, kOwnFollowing, 10, "not_regular Is a directory"},
      {"a folder the user named", folder, kNamed, 10, "other Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    // Every case gets a fresh folder that already holds "target", so link_to("target") resolves
    // beside the link, and no case sees another's entries.
    write(scratch.dir() / "target", "linked");
    const auto at = scratch.dir() / "entry";
    // A null maker leaves "entry" absent, for the not_found case.
    if (c.make) c.make(at);
    EXPECT_EQ(outcome(read_file(at, c.cap, c.rule)), c.expected);
  }
  // A missing parent folder is not_found as well, not other.
  EXPECT_EQ(outcome(read_file("/nonexistent-brx-folder/entry", 10, kOwn)), "not_found");
}

// A stream is read only as far as needed to know it is too long: what lies beyond
// stays unread, so an endless stream costs no more than the cap.
TEST(BoundedRead, AStreamIsReadNoFurtherThanOnePastTheCap) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Six bytes, then the write end is closed, so the stream ends after "abcdef".
  ASSERT_EQ(::write(fds[1], "abcdef", 6), 6);
  ::close(fds[1]);
  std::FILE* in = ::fdopen(fds[0], "r");
  ASSERT_NE(in, nullptr);
  // Under a cap of 3 the first read takes four bytes, "abcd", one past the cap, and reports
  // too_big; the second finds only "ef", so nothing beyond was consumed.
  EXPECT_EQ(outcome(read_stream(in, 3)), "too_big");
  EXPECT_EQ(outcome(read_stream(in, 3)), "text ef");
  std::fclose(in);

  std::FILE* zero = std::fopen("/dev/zero", "r");
  ASSERT_NE(zero, nullptr);
  // /dev/zero never ends; too_big must come after 64 MiB and one byte.
  EXPECT_EQ(outcome(read_stream(zero, 64 << 20)), "too_big");
  std::fclose(zero);
}

TEST(PrivateFolders, AFolderThatWasThereIsMadeOwnerOnly) {
  Scratch scratch;
  const auto dir = scratch.dir() / "a" / "brx";
  fs::create_directories(dir);
  // Both folders start at 0755, so only a change to the innermost one is expected.
  fs::permissions(dir, fs::perms(0755));
  fs::permissions(dir.parent_path(), fs::perms(0755));
  ASSERT_TRUE(create_private_dirs(dir));
  EXPECT_EQ(static_cast<unsigned>(fs::status(dir).permissions()), 0700u);
  // Folders above it are not ours to change.
  EXPECT_EQ(static_cast<unsigned>(fs::status(dir.parent_path()).permissions()), 0755u);
}

}  // namespace
}  // namespace brx::platform
