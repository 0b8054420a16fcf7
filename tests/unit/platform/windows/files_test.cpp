// The Windows forms of the file road: owner-only access lists, a replacement that
// gets past a reader holding the target open, non-ASCII names, what a read finds at a
// path of each kind, and the lock.
#include "platform/files.hpp"

#include "platform/text.hpp"
#include "platform/windows/owner_only.hpp"
#include "unit/platform/windows/scratch.hpp"

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace brx::platform {
namespace {

namespace fs = std::filesystem;
using test::Scratch;
using test::write_file;

std::vector<unsigned char> current_user_sid() {
  HANDLE token = nullptr;
  ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
  ::CloseHandle(token);
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + ::GetLengthSid(sid));
}

// An access list told in one line: "protected" when nothing is inherited from above,
// then each entry as type/flags/mask and whose it is.
std::string access_list(PSECURITY_DESCRIPTOR sd) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorControl(sd, &control, &revision) ||
      !::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted)) {
    return "unreadable";
  }
  std::string out = (control & SE_DACL_PROTECTED) != 0 ? "protected" : "inheriting";
  if (!present || dacl == nullptr) out += " no-dacl";
  const std::vector<unsigned char> me = current_user_sid();
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ::GetAce(dacl, i, &ace);
    const auto* header = static_cast<ACE_HEADER*>(ace);
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    char line[64];
    std::snprintf(line, sizeof line, " %u/%u/%lx/", header->AceType, header->AceFlags,
                  static_cast<unsigned long>(allowed->Mask));
    out += line;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&allowed->SidStart);
    const std::vector<unsigned char> sid(bytes, bytes + ::GetLengthSid(const_cast<unsigned char*>(bytes)));
    out += sid == me ? "me" : "other";
  }
  return out;
}

// The access list of an entry, read back.
std::string access_list(const fs::path& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &sd) != ERROR_SUCCESS) {
    return "unreadable";
  }
  std::string out = access_list(sd);
  ::LocalFree(sd);
  return out;
}

const std::string kOwnerOnlyFolder = "protected 0/3/1f01ff/me";  // inherited by files (1) and folders (2)
const std::string kOwnerOnlyFile = "protected 0/0/1f01ff/me";

// wine 8 keeps no access list: it derives one from the Unix mode, never protected and
// always with an entry for the system, whatever was set.
constexpr const char* kNoAccessLists = "wine 8 keeps no access lists (it derives them from the Unix mode)";

std::set<std::wstring> names_in(const fs::path& dir) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileW((dir / L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.insert(name);
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return names;
}

std::string outcome(const std::expected<std::string, ReadError>& r) {
  if (r) return "text " + *r;
  switch (r.error().fault) {
    case ReadFault::not_found: return "not_found";
    case ReadFault::too_big: return "too_big";
    case ReadFault::not_regular: return "not_regular";
    case ReadFault::other: return "other";
  }
  return "?";
}

// What every private folder and file is created with, and given.
TEST(WindowsFiles, TheOwnerOnlyDescriptor) {
  auto folder = win::OwnerOnly::make(win::OwnerOnly::For::folder);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(access_list(folder->attributes().lpSecurityDescriptor), kOwnerOnlyFolder);
  auto file = win::OwnerOnly::make(win::OwnerOnly::For::file);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(access_list(file->attributes().lpSecurityDescriptor), kOwnerOnlyFile);
}

TEST(WindowsFiles, PrivateFoldersLetOnlyTheUserIn) {
  Scratch s;
  const fs::path above = s.dir() / L"\u914D\u7F6E";  // 配置
  const fs::path dir = above / L"brx";
  ASSERT_TRUE(create_private_dirs(dir));
  EXPECT_TRUE(create_private_dirs(dir));  // again, with nothing left to change
  ASSERT_TRUE(write_file(s.dir() / L"file", "x"));
  EXPECT_FALSE(create_private_dirs(s.dir() / L"file"));
  EXPECT_FALSE(create_private_dirs(s.dir() / L"file" / L"below"));

  if (test::under_wine()) GTEST_SKIP() << kNoAccessLists;
  EXPECT_EQ(access_list(above), kOwnerOnlyFolder);
  EXPECT_EQ(access_list(dir), kOwnerOnlyFolder);
}

TEST(WindowsFiles, AFolderThatWasThereIsMadePrivate) {
  if (test::under_wine()) GTEST_SKIP() << kNoAccessLists;
  Scratch s;
  const fs::path old = s.dir() / L"old";
  ASSERT_TRUE(::CreateDirectoryW(old.c_str(), nullptr));
  ASSERT_TRUE(write_file(old / L"inside", "x"));
  ASSERT_NE(access_list(old), kOwnerOnlyFolder);
  ASSERT_TRUE(create_private_dirs(old));
  EXPECT_EQ(access_list(old), kOwnerOnlyFolder);
  // What inherited from the folder follows it: the user's entry alone, inherited.
  EXPECT_EQ(access_list(old / L"inside"), "inheriting 0/16/1f01ff/me");
}

TEST(WindowsFiles, ReplacedFilesAndLockFilesAreOwnerOnly) {
  Scratch s;
  ASSERT_TRUE(replace_file(s.dir() / L"credentials", "new"));
  {
    auto lock = lock_file(s.dir() / L"credentials.lock");
    ASSERT_TRUE(lock) << lock.error();
  }
  if (test::under_wine()) GTEST_SKIP() << kNoAccessLists;
  EXPECT_EQ(access_list(s.dir() / L"credentials"), kOwnerOnlyFile);
  EXPECT_EQ(access_list(s.dir() / L"credentials.lock"), kOwnerOnlyFile);
}

TEST(WindowsFiles, ReplaceGetsPastAReaderHoldingTheTargetOpen) {
  Scratch s;
  const fs::path target = s.dir() / L"credentials";
  ASSERT_TRUE(write_file(target, "old"));
  // As an indexer or an antivirus holds a file: reading, and letting others delete it.
  const HANDLE reader = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  auto r = replace_file(target, "new content");
  ::CloseHandle(reader);
  EXPECT_EQ(names_in(s.dir()), std::set<std::wstring>{L"credentials"});
  if (test::under_wine()) {
    // wine 8 knows no rename with POSIX semantics and renames over no open file: the
    // save fails as it commits, and leaves the old file whole.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().stage, ReplaceStage::Commit);
    EXPECT_EQ(outcome(read_file(target, 100)), "text old");
    GTEST_SKIP() << "wine 8 renames over no open file";
  }
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(outcome(read_file(target, 100)), "text new content");
}

// A reader that shares no delete (a C runtime's fopen, Python's open, an indexer or an
// antivirus, each for a moment) keeps every rename out while it holds the target: the
// save waits a while for it to let go, and when it never does fails as it commits, with
// the old file whole and no temporary file left.
TEST(WindowsFiles, ReplaceWaitsAWhileForAReaderThatSharesNoDelete) {
  for (const bool lets_go : {true, false}) {
    SCOPED_TRACE(lets_go ? "a reader that lets go" : "a reader that holds on");
    Scratch s;
    const fs::path target = s.dir() / L"credentials";
    ASSERT_TRUE(write_file(target, "old"));
    win::Handle reader(::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(reader.valid());
    std::atomic<bool> saved{false};
    std::thread letting_go([&] {
      if (!lets_go) return;
      // Once the temporary file is there the save has come to the rename, or soon will.
      while (!saved && names_in(s.dir()).size() < 2) ::Sleep(1);
      ::Sleep(300);
      reader.close();
    });
    const auto r = replace_file(target, "new content");
    saved = true;
    letting_go.join();
    reader.close();
    EXPECT_EQ(names_in(s.dir()), std::set<std::wstring>{L"credentials"});
    if (lets_go) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(outcome(read_file(target, 100)), "text new content");
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().stage, ReplaceStage::Commit);
      EXPECT_EQ(outcome(read_file(target, 100)), "text old");
    }
  }
}

// Past MAX_PATH, where the plain calls stop: a credentials folder deep in a tree.
TEST(WindowsFiles, PathsPastMaxPathWorkAsShortOnes) {
  Scratch s;
  const fs::path dir = s.dir() / std::wstring(100, L'a') / std::wstring(100, L'b') / std::wstring(100, L'c');
  ASSERT_GT(dir.native().size(), static_cast<std::size_t>(MAX_PATH));
  ASSERT_TRUE(create_private_dirs(dir));
  EXPECT_TRUE(create_private_dirs(dir));
  ASSERT_TRUE(replace_file(dir / L"credentials", "old"));
  ASSERT_TRUE(replace_file(dir / L"credentials", "new"));
  EXPECT_EQ(outcome(read_file(dir / L"credentials", 100, {.follow_links = false, .regular_only = true})), "text new");
  EXPECT_EQ(outcome(read_file(dir / L"missing", 100)), "not_found");
  {
    auto lock = lock_file(dir / L"credentials.lock");
    ASSERT_TRUE(lock) << lock.error();
  }
  ASSERT_TRUE(write_file(test::extended(dir / L"credentials.tmp.1.0123456789abcdef"), "x"));
  remove_abandoned_temp_files(dir / L"credentials");
  EXPECT_EQ(names_in(test::extended(dir)), (std::set<std::wstring>{L"credentials", L"credentials.lock"}));
}

TEST(WindowsFiles, AFailedReplaceLeavesNoTemporaryFile) {
  Scratch s;
  const fs::path target = s.dir() / L"target";
  ASSERT_TRUE(::CreateDirectoryW(target.c_str(), nullptr));  // a folder cannot be replaced by a file
  ASSERT_TRUE(write_file(target / L"kept", "x"));
  auto r = replace_file(target, "new");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, ReplaceStage::Commit);
  EXPECT_FALSE(r.error().message.empty());
  EXPECT_EQ(names_in(s.dir()), std::set<std::wstring>{L"target"});

  r = replace_file(s.dir() / L"missing" / L"file", "new");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, ReplaceStage::Write);
}

TEST(WindowsFiles, ChineseNamesArriveWhole) {
  Scratch s;
  const std::string folder = "\xE6\x8A\x80\xE8\x83\xBD";  // 技能
  const std::string file = "\xE8\xAF\xB4\xE6\x98\x8E.md";  // 说明.md
  const fs::path dir = s.dir() / path_of(folder);
  ASSERT_TRUE(create_private_dirs(dir));
  ASSERT_TRUE(replace_file(dir / path_of(file), "\xE5\x86\x85\xE5\xAE\xB9"));
  EXPECT_EQ(names_in(s.dir()), std::set<std::wstring>{L"\u6280\u80FD"});
  EXPECT_EQ(names_in(dir), std::set<std::wstring>{L"\u8BF4\u660E.md"});
  EXPECT_EQ(outcome(read_file(dir / path_of(file), 100)), "text \xE5\x86\x85\xE5\xAE\xB9");
}

TEST(WindowsFiles, WhatAReadFindsAtEachKindOfPath) {
  Scratch s;
  ASSERT_TRUE(write_file(s.dir() / L"ten", "0123456789"));
  ASSERT_TRUE(::CreateDirectoryW((s.dir() / L"folder").c_str(), nullptr));
  constexpr ReadRule kNamed{};
  constexpr ReadRule kOwn{.follow_links = false, .regular_only = true};
  struct Row {
    const char* what;
    fs::path path;
    ReadRule rule;
    std::size_t cap;
    std::string outcome;
  };
  const std::vector<Row> rows = {
      {"a file at its cap", s.dir() / L"ten", kNamed, 10, "text 0123456789"},
      {"a byte past the cap", s.dir() / L"ten", kNamed, 9, "too_big"},
      {"a file the program chose", s.dir() / L"ten", kOwn, 10, "text 0123456789"},
      {"nothing there", s.dir() / L"none", kNamed, 10, "not_found"},
      {"a missing folder on the way", s.dir() / L"none" / L"x", kOwn, 10, "not_found"},
      {"missing folders below a missing one", s.dir() / L"none" / L"x" / L"y", kOwn, 10, "not_found"},
      // Windows says "path not found" of these too; they are no missing file.
      {"a file where a folder of the path should be", s.dir() / L"ten" / L"x", kOwn, 10, "other"},
      {"a file further up the path", s.dir() / L"ten" / L"x" / L"y", kNamed, 10, "other"},
      {"a folder the user named", s.dir() / L"folder", kNamed, 10, "other"},
      {"a folder in a file's place", s.dir() / L"folder", kOwn, 10, "not_regular"},
      {"a device in a file's place", fs::path(L"NUL"), kOwn, 10, "not_regular"},
      {"a device the user named", fs::path(L"NUL"), kNamed, 10, "text "},
  };
  for (const auto& r : rows) {
    const auto got = read_file(r.path, r.cap, r.rule);
    EXPECT_EQ(outcome(got), r.outcome) << r.what;
    if (!got && got.error().fault != ReadFault::too_big) {
      EXPECT_FALSE(got.error().message.empty()) << r.what;
    }
  }
}

TEST(WindowsFiles, LinksAreFollowedOnlyWhereTheRuleSays) {
  Scratch s;
  constexpr ReadRule kNamed{};
  constexpr ReadRule kOwn{.follow_links = false, .regular_only = true};
  ASSERT_TRUE(::CreateDirectoryW((s.dir() / L"real").c_str(), nullptr));
  ASSERT_TRUE(write_file(s.dir() / L"real" / L"marker", "real marker"));
  if (!test::make_junction(s.dir() / L"junction", s.dir() / L"real")) GTEST_SKIP() << "no junctions here (wine 8)";
  EXPECT_EQ(outcome(read_file(s.dir() / L"junction" / L"marker", 100, kNamed)), "text real marker");
  // Only the last part of the path is taken as it is.
  EXPECT_EQ(outcome(read_file(s.dir() / L"junction" / L"marker", 100, kOwn)), "text real marker");
  EXPECT_EQ(outcome(read_file(s.dir() / L"junction", 100, kOwn)), "not_regular");
  EXPECT_EQ(outcome(read_file(s.dir() / L"junction", 100, {.follow_links = false, .regular_only = false})),
            "not_regular");
  EXPECT_EQ(outcome(read_file(s.dir() / L"junction", 100, {.follow_links = true, .regular_only = true})),
            "not_regular");  // a folder, followed

  // A symbolic link to a file, where one can be made (the privilege, or developer mode).
  const fs::path link = s.dir() / L"link";
  if (!::CreateSymbolicLinkW(link.c_str(), (s.dir() / L"real" / L"marker").c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    GTEST_SKIP() << "no symbolic links for this user";
  }
  EXPECT_EQ(outcome(read_file(link, 100, kNamed)), "text real marker");
  EXPECT_EQ(outcome(read_file(link, 100, {.follow_links = true, .regular_only = true})), "text real marker");
  EXPECT_EQ(outcome(read_file(link, 100, kOwn)), "not_regular");
}

FILE* stream_of(HANDLE h) { return ::_fdopen(::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY), "rb"); }

TEST(WindowsFiles, StreamsThatAreNoConsoleAreReadAsBytes) {
  const std::string text = "line\r\n\x1A" "after\r\nZ";
  Scratch s;
  ASSERT_TRUE(write_file(s.dir() / L"in", text));
  FILE* file = ::_wfopen((s.dir() / L"in").c_str(), L"rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(outcome(read_stream(file, 100)), "text " + text);
  std::fclose(file);

  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  DWORD n = 0;
  ASSERT_TRUE(::WriteFile(write_end, text.data(), static_cast<DWORD>(text.size()), &n, nullptr));
  ::CloseHandle(write_end);  // the end of the input, as the writer goes
  FILE* pipe = stream_of(read_end);
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(outcome(read_stream(pipe, text.size())), "text " + text);
  std::fclose(pipe);

  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  ASSERT_TRUE(::WriteFile(write_end, text.data(), static_cast<DWORD>(text.size()), &n, nullptr));
  // The writer still there: a byte past the cap ends the read without waiting for more.
  pipe = stream_of(read_end);
  EXPECT_EQ(outcome(read_stream(pipe, text.size() - 1)), "too_big");
  std::fclose(pipe);
  ::CloseHandle(write_end);
}

TEST(WindowsFiles, TheLockKeepsOthersOutUntilItGoes) {
  Scratch s;
  const fs::path path = s.dir() / L"credentials.lock";
  const auto try_lock = [&] {
    const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED at{};
    const bool got = ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at);
    ::CloseHandle(h);
    return got;
  };
  {
    auto lock = lock_file(path);
    ASSERT_TRUE(lock) << lock.error();
    EXPECT_FALSE(try_lock());
    FileLock moved(std::move(*lock));  // the moved-from one releases nothing
    EXPECT_FALSE(try_lock());
  }
  EXPECT_TRUE(try_lock());
}

TEST(WindowsFiles, AbandonedTemporaryFilesOfTheTargetAlone) {
  Scratch s;
  for (const wchar_t* name : {L"credentials", L"credentials.tmp.4242.0123456789abcdef", L"credentials.tmp.1.00000000000000ff",
                              L"credentials.tmp.x.0123456789abcdef", L"credentials.tmp.1.0123456789ABCDEF",
                              L"other.tmp.1.0123456789abcdef"}) {
    ASSERT_TRUE(write_file(s.dir() / name, "x"));
  }
  remove_abandoned_temp_files(s.dir() / L"credentials");
  EXPECT_EQ(names_in(s.dir()), (std::set<std::wstring>{L"credentials", L"credentials.tmp.x.0123456789abcdef",
                                                       L"credentials.tmp.1.0123456789ABCDEF",
                                                       L"other.tmp.1.0123456789abcdef"}));
}

}  // namespace
}  // namespace brx::platform
