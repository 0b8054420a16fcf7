// What Ctrl-C, Ctrl-Break and the closing of the console undo before the process ends as
// it would have: the registered temporary files, also while a save of them is under way.
#include "unit/platform/windows/pseudo_console.hpp"

#include "error/panic.hpp"
#include "platform/interrupt.hpp"
#include "platform/stream.hpp"
#include "platform/windows/console_cleanup.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brx::platform::RemoveOnInterrupt;
using brx::platform::run_interrupt_cleanup;

// The run's number, the same in the children of death tests (which run the test again
// from its start): the process number of the first.
std::string run_number() {
  static const std::string number = [] {
    if (const char* inherited = std::getenv("BRX_INTERRUPT_TEST_RUN")) return std::string(inherited);
    const std::string own = std::to_string(::GetCurrentProcessId());
    ::SetEnvironmentVariableA("BRX_INTERRUPT_TEST_RUN", own.c_str());
    return own;
  }();
  return number;
}

// A folder of the test's own, named by the extended form so that long paths work too.
class Folder {
 public:
  explicit Folder(const std::string& name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    path_ = fs::path(L"\\\\?\\" + std::wstring(temp)) /
            ("brx-interrupt-" + run_number() + "-" + name);
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  fs::path file(const std::string& name, const std::string& content) const {
    const fs::path p = path_ / fs::path(name).make_preferred();
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

 private:
  fs::path path_;
};

bool is_there(const fs::path& p) { return ::GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string content(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The save's handle while it writes the temporary file: no delete access of its own,
// delete shared.
HANDLE open_as_the_writer(const fs::path& p) {
  return ::CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The handle a rename holds (MoveFileExW's own, or the save's rename through a handle).
HANDLE open_for_rename(const fs::path& p) {
  return ::CreateFileW(p.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool rename_through(HANDLE h, const fs::path& target) {
  const std::wstring name = target.native();
  std::vector<std::byte> storage(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
  return ::SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(storage.size())) != 0;
}

TEST(WindowsInterruptTest, TheCleanupRemovesWhatIsRegisteredAndNothingElse) {
  const Folder folder("registered");
  const fs::path closed = folder.file("closed.tmp", "tok-secret");
  const fs::path written = folder.file("written.tmp", "tok-secret");
  // Longer than MAX_PATH, as an extended-length path may be.
  const fs::path deep = folder.file(std::string(150, 'd') + "/" + std::string(150, 'e') + ".tmp", "tok-secret");
  const fs::path released = folder.file("released.tmp", "tok-secret");
  const fs::path other = folder.file("other.tmp", "tok-secret");
  const HANDLE writer = open_as_the_writer(written);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  {
    RemoveOnInterrupt remove_closed(closed);
    RemoveOnInterrupt remove_written(written);
    RemoveOnInterrupt remove_deep(deep);
    { RemoveOnInterrupt remove_released(released); }
    run_interrupt_cleanup();
  }
  EXPECT_FALSE(is_there(closed));
  EXPECT_FALSE(is_there(deep));
  // Gone with the writer's handle; no one opens it meanwhile.
  EXPECT_EQ(::CreateFileW(written.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  ::CloseHandle(writer);
  EXPECT_FALSE(is_there(written));
  EXPECT_TRUE(is_there(released));
  EXPECT_TRUE(is_there(other));
}

// The save writes its temporary file, closes it and renames it over the target; the
// cleanup runs on a thread of its own meanwhile. Whenever it comes, the target is then
// the old file or the new one, never gone.
TEST(WindowsInterruptTest, ASaveMetAnywhereLeavesTheOldFileOrTheNew) {
  enum class When { while_writing, before_the_rename, during_the_rename, after_the_rename };
  struct Row {
    When when;
    const char* target_then;
  };
  const Row rows[] = {
      {When::while_writing, "old"},
      {When::before_the_rename, "old"},
      {When::during_the_rename, "new"},
      {When::after_the_rename, "new"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.when));
    const Folder folder("save");
    const fs::path target = folder.file("credentials", "old");
    const fs::path temp = folder.file("credentials.tmp", "new");
    {
      RemoveOnInterrupt remove(temp);
      const HANDLE writer = open_as_the_writer(temp);
      ASSERT_NE(writer, INVALID_HANDLE_VALUE);
      if (row.when == When::while_writing) run_interrupt_cleanup();
      ::CloseHandle(writer);
      if (row.when == When::before_the_rename) run_interrupt_cleanup();
      const HANDLE renaming = open_for_rename(temp);
      if (row.when == When::during_the_rename) run_interrupt_cleanup();
      const bool renamed = renaming != INVALID_HANDLE_VALUE && rename_through(renaming, target);
      if (renaming != INVALID_HANDLE_VALUE) ::CloseHandle(renaming);
      if (row.when == When::after_the_rename) run_interrupt_cleanup();
      EXPECT_EQ(renamed, std::string(row.target_then) == "new");
    }
    EXPECT_EQ(content(target), row.target_then);
    EXPECT_FALSE(is_there(temp));
  }
}

// The place the children's job is registered: its processes end before the process does.
TEST(WindowsInterruptTest, ARegisteredJobEnds) {
  const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  ASSERT_NE(job, nullptr);
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                               &start, &child));
  ASSERT_TRUE(::AssignProcessToJobObject(job, child.hProcess));
  brx::platform::arm_job_end(job);
  // Called alone here: a program that ran it would end next, and what disarms the job
  // after it never returns.
  run_interrupt_cleanup();
  // Not a measure of speed: a child left suspended fails the test instead of hanging it.
  EXPECT_EQ(::WaitForSingleObject(child.hProcess, 60'000), WAIT_OBJECT_0);
  ::TerminateProcess(child.hProcess, 0);
  DWORD code = 0;
  ::GetExitCodeProcess(child.hProcess, &code);
  EXPECT_EQ(code, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
  for (HANDLE h : {child.hThread, child.hProcess, job}) ::CloseHandle(h);
}

TEST(WindowsInterruptDeathTest, ACrashRemovesTheFileToo) {
  const Folder folder("crash");
  const fs::path p = folder.file("crash.tmp", "tok-secret");
  EXPECT_EXIT(
      {
        brx::install_panic_hook();
        RemoveOnInterrupt remove(p);
        // A page no one may touch (under wine the page at address 0 can be written).
        *static_cast<volatile int*>(::VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS)) = 1;
      },
      testing::ExitedWithCode(6), "panic at unknown");
  EXPECT_FALSE(is_there(p));
}

// Ctrl-C as the console sends it, to a child on a console of its own: what the child
// registered goes, and the child ends as it would have without the registration (with
// STATUS_CONTROL_C_EXIT on Windows; wine's default handler exits with 0). A child that
// lives on ends with kSurvived.
constexpr int kSurvived = 7;
const wchar_t* kFileVariable = L"BRX_INTERRUPT_FILE";

int wait_to_be_ended() {
  ::Sleep(30'000);
  return kSurvived;
}

std::optional<RemoveOnInterrupt> register_the_file() {
  return std::optional<RemoveOnInterrupt>(std::in_place, fs::path(::_wgetenv(kFileVariable)));
}

// Called after brx's handler (the one installed last is called first), it keeps the process
// from ending for a while after the cleanup, as a loaded machine may.
BOOL WINAPI slow_to_end(DWORD) {
  ::Sleep(3'000);
  return FALSE;
}

const bool g_console_child = brx_test::serve_console_scenarios({
    {"ctrl-c-unregistered",
     [] {
       ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
       return wait_to_be_ended();
     }},
    {"ctrl-c",
     [] {
       const auto remove = register_the_file();
       ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
       return wait_to_be_ended();
     }},
    {"ctrl-c-then-print",
     [] {
       ::SetConsoleCtrlHandler(slow_to_end, TRUE);
       const auto remove = register_the_file();
       ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
       // Gone once the cleanup has begun: a save of it fails now, and would say so.
       const fs::path file(::_wgetenv(kFileVariable));
       for (int i = 0; i < 30'000 && is_there(file); ++i) ::Sleep(1);
       brx::platform::StreamLock lock(stderr);
       (void)brx::platform::write_locked(stderr, "printed after the cleanup\n");
       (void)brx::platform::flush_locked(stderr);
       return kSurvived;
     }},
    {"ctrl-c-ignored",
     [] {
       // As a process started in a new process group, or by a parent that ignored Ctrl-C.
       ::SetConsoleCtrlHandler(nullptr, TRUE);
       const auto remove = register_the_file();
       ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
       // The Ctrl-C would have ended the process long before.
       ::Sleep(2'000);
       return kSurvived;
     }},
});

// Windows runs the handler on a thread of its own, and the program's thread goes on: once
// the cleanup has begun that thread prints nothing more, however long the process then
// takes to end.
TEST(WindowsInterruptConsoleTest, CtrlCRemovesTheFileAndEndsTheProcessAsItWouldHave) {
  const auto unregistered = brx_test::run_in_console("ctrl-c-unregistered");
  ASSERT_NE(unregistered.exit_code, static_cast<DWORD>(kSurvived));
  for (const char* scenario : {"ctrl-c", "ctrl-c-then-print"}) {
    SCOPED_TRACE(scenario);
    const Folder folder(scenario);
    const fs::path p = folder.file("interrupted.tmp", "tok-secret");
    ::SetEnvironmentVariableW(kFileVariable, p.c_str());
    const auto run = brx_test::run_in_console(scenario);
    ::SetEnvironmentVariableW(kFileVariable, nullptr);
    EXPECT_EQ(run.exit_code, unregistered.exit_code);
    EXPECT_FALSE(is_there(p));
    EXPECT_EQ(brx_test::shown_text(run.screen).find("printed"), std::string::npos) << run.screen;
  }
}

TEST(WindowsInterruptConsoleTest, ACtrlCTheProcessWasStartedToIgnoreStaysIgnored) {
  const Folder folder("ignored");
  const fs::path p = folder.file("ignored.tmp", "tok-secret");
  ::SetEnvironmentVariableW(kFileVariable, p.c_str());
  const auto run = brx_test::run_in_console("ctrl-c-ignored");
  ::SetEnvironmentVariableW(kFileVariable, nullptr);
  EXPECT_EQ(run.exit_code, static_cast<DWORD>(kSurvived));
  EXPECT_TRUE(is_there(p));
}

}  // namespace
