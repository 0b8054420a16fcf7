// The Windows form of the process road: the running program's canonical name, and a
// package manager run as brx update runs it: found on PATH as the command processor finds
// it (a batch file through cmd.exe), its arguments whole, its output's tails kept, and its
// job of processes ended on every road that ends it. The package manager is the test
// build's fake (tests/programs/windows/fake_pipx.cpp), copied into a folder of the test's
// own under the name a test gives it, with its steps beside it.
//
// Wine 8 delivers no Ctrl-Break: where brx asks a job's group to end so, the processes
// here could not hear it, and their grace is waited out before the job is terminated.
// They ignore Ctrl-Break anyway, so the rows hold on Windows too; that the request is
// sent is read in the code, not shown here.
#include "unit/platform/windows/pseudo_console.hpp"

#include "platform/command_line.hpp"
#include "platform/env.hpp"
#include "platform/process.hpp"
#include "platform/text.hpp"
#include "platform/windows/job.hpp"
#include "platform/windows/launch.hpp"
#include "platform/windows/wide.hpp"
#include "support/wait.hpp"
#include "unit/platform/windows/scratch.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <expected>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brx::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The same file: its volume and its number there.
bool same_file(const std::wstring& a, const std::wstring& b) {
  const auto id = [](const std::wstring& p) {
    const HANDLE h = ::CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = h != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(h, &info);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    return ok ? std::to_wstring(info.dwVolumeSerialNumber) + L":" + std::to_wstring(info.nFileIndexHigh) + L":" +
                    std::to_wstring(info.nFileIndexLow)
              : std::wstring(L"none");
  };
  return id(a) != L"none" && id(a) == id(b);
}

TEST(WindowsProcess, TheRunningProgramInItsExtendedForm) {
  const auto path = current_executable_path();
  ASSERT_TRUE(path) << path.error();
  ASSERT_TRUE(path->starts_with("\\\\?\\")) << *path;
  wchar_t module[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
  const std::wstring started(module, n);
  EXPECT_TRUE(same_file(path_of(*path).native(), started)) << *path;
  const std::string name = path_text(std::filesystem::path(started).filename());
  EXPECT_TRUE(path->ends_with("\\" + name)) << *path;
}

// The status of what brx ends, past the deadline or interrupted, as a signed number.
constexpr int kEnded = static_cast<int>(static_cast<std::int32_t>(STATUS_CONTROL_C_EXIT));

fs::path fake_program() {
  wchar_t module[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
  return fs::path(std::wstring(module, n)).parent_path() / L"brx_fake_pipx.exe";
}

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A variable set for as long as this lives, and put back after.
class EnvSet {
 public:
  EnvSet(const char* name, const std::string& value) : name_(name), old_(get_env(name)) { set_env(name, value); }
  ~EnvSet() {
    if (old_) {
      set_env(name_, *old_);
    } else {
      unset_env(name_);
    }
  }
  EnvSet(const EnvSet&) = delete;
  EnvSet& operator=(const EnvSet&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A folder of package managers, alone on PATH while this lives.
class Tools {
 public:
  Tools() : path_("PATH", path_text(scratch_.dir())) {}
  const fs::path& dir() const { return scratch_.dir(); }
  // The fake as <name>.exe, doing the steps.
  fs::path fake(const std::wstring& name, const std::string& steps) const {
    const fs::path exe = dir() / (name + L".exe");
    fs::copy_file(fake_program(), exe, fs::copy_options::overwrite_existing);
    EXPECT_TRUE(test::write_file(dir() / (name + L".steps"), steps));
    return exe;
  }
  void batch(const std::wstring& name, const std::string& text) const {
    EXPECT_TRUE(test::write_file(dir() / (name + L".cmd"), text));
  }
  // The arguments the fake of that name was given.
  std::vector<std::string> args_of(const std::wstring& name) const {
    const std::string text = file_text(dir() / (name + L".args"));
    std::vector<std::string> args;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\0', at);
      args.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return args;
  }

 private:
  test::Scratch scratch_;
  EnvSet path_;
};

// The steps with each $ replaced by the mark.
std::string marked(std::string steps, const std::string& mark) {
  for (std::size_t at; (at = steps.find('$')) != std::string::npos;) steps.replace(at, 1, mark);
  return steps;
}

// Whether a process of the fake's with that marker still runs; the markers of a mark are
// its own, so every run of a test program names its own.
std::string new_mark() {
  static int n = 0;
  return std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(n++);
}

bool runs(const std::string& mark, const char* role) {
  const std::wstring name = L"Local\\brx-fake-" + std::wstring(mark.begin(), mark.end()) + L"-" +
                            std::wstring(role, role + std::strlen(role));
  const HANDLE h = ::OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
  if (h == nullptr) return false;
  ::CloseHandle(h);
  return true;
}

bool ends(const std::string& mark, const char* role) {
  return brx::test::eventually([&] { return !runs(mark, role); });
}

// Lets a process the fake left behind go.
void release(const std::string& mark) {
  const std::wstring name = L"Local\\brx-fake-" + std::wstring(mark.begin(), mark.end()) + L"-quit";
  if (const HANDLE quit = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str())) {
    ::SetEvent(quit);
    ::CloseHandle(quit);
  }
}

TEST(WindowsProcess, TheProgramIsFoundOnThePathAsTheCommandProcessorFindsIt) {
  test::Scratch s;
  const fs::path a = s.dir() / L"a";
  const fs::path b = s.dir() / L"b b";
  const fs::path c = s.dir() / L"c";
  for (const auto& d : {a, b, c}) fs::create_directories(d);
  for (const auto& f : {a / L"tool.cmd", b / L"tool.exe", b / L"only.exe", b / L"dir.exe", c / L"tool.exe",
                        c / L"tool.cmd", c / L"notes.txt", c / L"both.exe", c / L"both.exe.cmd"}) {
    ASSERT_TRUE(test::write_file(f, "x"));
  }
  fs::create_directories(a / L"dir.exe");  // a folder is no program
  const std::wstring kDefault = L".COM;.EXE;.BAT;.CMD";
  const std::wstring ab = a.native() + L";" + b.native();
  struct Row {
    std::wstring name;
    std::wstring path;
    std::wstring extensions;
    std::optional<fs::path> found;
  };
  const std::vector<Row> rows = {
      // The folders in their order first, then the extensions in theirs.
      {L"tool", ab, kDefault, a / L"tool.cmd"},
      {L"tool", b.native() + L";" + a.native(), kDefault, b / L"tool.exe"},
      {L"tool", c.native(), kDefault, c / L"tool.exe"},
      {L"tool", c.native(), L".CMD;.EXE", c / L"tool.cmd"},
      {L"only", ab, kDefault, b / L"only.exe"},
      {L"dir", ab, kDefault, b / L"dir.exe"},
      // A name that ends in an extension is tried as it is first, whatever the case.
      {L"tool.exe", ab, kDefault, b / L"tool.exe"},
      {L"TOOL.EXE", c.native(), kDefault, c / L"TOOL.EXE"},
      {L"both.exe", c.native(), kDefault, c / L"both.exe"},
      // Any other name is not: its extension is none of them.
      {L"notes.txt", c.native(), kDefault, std::nullopt},
      {L"notes", c.native(), kDefault, std::nullopt},
      // Quoted folders, empty entries and a closing backslash.
      {L"only", L";\"" + b.native() + L"\";;", kDefault, b / L"only.exe"},
      {L"only", b.native() + L"\\", kDefault, b / L"only.exe"},
      {L"tool", L"", kDefault, std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(path_text(r.name) + " on " + path_text(r.path) + " with " + path_text(r.extensions));
    const auto found = win::find_on_path(r.name, r.path, r.extensions);
    ASSERT_EQ(found.has_value(), r.found.has_value()) << (found ? path_text(*found) : "none");
    if (found) {
      EXPECT_TRUE(same_file(*found, r.found->native())) << path_text(*found);
      EXPECT_EQ(fs::path(*found).parent_path(), r.found->parent_path()) << path_text(*found);
    }
  }
}

// A file planted in the folder brx runs from (a cloned repository, say) does not run in
// place of the package manager, nor through a folder of PATH named relative to it; a
// program given with its path runs as given, also in the extended form
// current_executable_path gives, and one given relative to our folder runs from there
// though its own folder is another (a batch file's path reaches cmd.exe whole).
TEST(WindowsProcess, TheCurrentFolderIsNotLookedInAndAPathIsUsedAsGiven) {
  const Tools tools;
  test::Scratch here;
  fs::copy_file(fake_program(), here.dir() / L"planted.exe");
  ASSERT_TRUE(test::write_file(here.dir() / L"planted.steps", "out planted ran\n"));
  fs::create_directories(here.dir() / L"sub");
  ASSERT_TRUE(test::write_file(here.dir() / L"sub" / L"planted.cmd", "@echo off\r\necho relative ran\r\n"));
  wchar_t before[MAX_PATH * 4];
  const DWORD n = ::GetCurrentDirectoryW(MAX_PATH * 4, before);
  ASSERT_TRUE(::SetCurrentDirectoryW(here.dir().c_str()));
  const auto planted = run_program("planted", {});
  const auto through_path = [&] {
    const EnvSet relative("PATH", ".;sub;" + path_text(tools.dir()));
    return run_program("planted", {});
  }();
  const auto by_path = run_program(path_text(here.dir() / L"planted.exe"), {});
  const auto extended = run_program("\\\\?\\" + path_text(here.dir() / L"planted.exe"), {});
  const auto relative = run_program("sub\\planted.cmd", {});
  ::SetCurrentDirectoryW(std::wstring(before, n).c_str());
  for (const auto* r : {&planted, &through_path}) {
    ASSERT_FALSE(*r) << (*r)->out;
    EXPECT_EQ(r->error(), win::system_message(ERROR_FILE_NOT_FOUND));
  }
  ASSERT_TRUE(by_path) << by_path.error();
  EXPECT_EQ(by_path->out, "planted ran\n");
  ASSERT_TRUE(extended) << extended.error();
  EXPECT_EQ(extended->out, "planted ran\n");
  ASSERT_TRUE(relative) << relative.error();
  EXPECT_EQ(relative->out, "relative ran\r\n");
  const auto missing = run_program(path_text(here.dir() / L"missing.exe"), {"--version"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), win::system_message(ERROR_FILE_NOT_FOUND));
}

std::wstring system_folder() {
  wchar_t folder[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder, n);
}

// Nothing of the folder brx runs from reaches the program either: it runs in the system
// folder, a batch file's cmd.exe too, with the variable that keeps cmd.exe and the system's
// search out of their current folder, and the rest of our environment.
TEST(WindowsProcess, TheProgramRunsInTheSystemFolderAndSearchesNoCurrentFolder) {
  const Tools tools;
  tools.fake(L"pipx", "cwd\nenv NoDefaultCurrentDirectoryInExePath\nenv BRX_PROCESS_TEST_KEPT\n");
  tools.batch(L"scoop", "@echo off\r\necho %CD%\r\n");
  const EnvSet kept("BRX_PROCESS_TEST_KEPT", "kept \xE4\xB8\xAD");
  const std::string folder = path_text(system_folder());
  const auto r = run_program("pipx", {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->out,
            "cwd:" + folder + "\nNoDefaultCurrentDirectoryInExePath=1\nBRX_PROCESS_TEST_KEPT=kept \xE4\xB8\xAD\n");
  const auto b = run_program("scoop", {});
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(b->out, folder + "\r\n");
}

// The variable takes its place among the names as Windows sorts them, ours of whatever case
// and value gone; Path, of whatever case, holds only its folders named from the root (none
// left, it is empty); every other entry (the current folders of the drives included) is kept.
TEST(WindowsProcess, TheChildsEnvironmentHasTheVariableInItsPlaceAndPathItsFoldersFromTheRoot) {
  const auto block = [](std::initializer_list<std::wstring> entries) {
    std::wstring b;
    for (const auto& e : entries) b += e + L'\0';
    if (entries.size() == 0) b += L'\0';
    return b + L'\0';
  };
  const std::wstring v = L"NoDefaultCurrentDirectoryInExePath=1";
  const struct {
    std::wstring ours;
    std::wstring child;
  } rows[] = {
      {block({}), block({v})},
      {block({L"=C:=C:\\work", L"A=1", L"path=C:\\x;.;bin", L"Z=2"}),
       block({L"=C:=C:\\work", L"A=1", v, L"path=C:\\x", L"Z=2"})},
      {block({L"PATH=.;\"C:\\Program Files\\x\";;C:tools;\\tools;\\\\srv\\s", L"PATHEXT=.;bin"}),
       block({v, L"PATH=C:\\Program Files\\x;\\\\srv\\s", L"PATHEXT=.;bin"})},
      {block({L"A=1", L"Path=.;bin;"}), block({L"A=1", v, L"Path="})},
      {block({L"A=1", L"NODEFAULTCURRENTDIRECTORYINEXEPATH=", L"Z=2"}), block({L"A=1", v, L"Z=2"})},
      {block({L"A=1", L"NoDefaultCurrentDirectoryInExePathX=1"}),
       block({L"A=1", v, L"NoDefaultCurrentDirectoryInExePathX=1"})},
      {block({L"A=1"}), block({L"A=1", v})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(path_text(row.ours));
    EXPECT_EQ(win::child_environment(row.ours.c_str()), row.child);
  }
}

// The program is in its job from its creation, before its first instruction runs: an
// interrupt at any moment finds no process of the run outside it.
TEST(WindowsProcess, TheProgramIsCreatedInsideItsJob) {
  const Tools tools;
  tools.fake(L"pipx", "exit 0\n");
  const auto launch = win::prepare_launch("pipx", {});
  ASSERT_TRUE(launch) << launch.error();
  const win::Handle job(win::create_job());
  ASSERT_TRUE(job.valid());
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const win::Handle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inheritable, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(nul.valid());
  const auto created = win::create_suspended(*launch, job.get(), nul.get(), nul.get(), nul.get(), 0);
  ASSERT_TRUE(created) << created.error();
  const win::Handle process(created->hProcess);
  const win::Handle thread(created->hThread);
  BOOL in_job = FALSE;
  ASSERT_TRUE(::IsProcessInJob(process.get(), job.get(), &in_job));
  EXPECT_TRUE(in_job);
  EXPECT_FALSE(win::job_is_over(job.get()));
  ::TerminateJobObject(job.get(), 1);
  EXPECT_EQ(::WaitForSingleObject(process.get(), 60'000), WAIT_OBJECT_0);
  // Outside the job it would wait suspended for ever.
  ::TerminateProcess(process.get(), 1);
}

const std::vector<std::string> kAwkward = {
    "a b", "", "x & echo ran > ran-and", "say \"hi\" | echo ran > ran-pipe", "tail\\", "\" & echo ran > ran-quote & \"",
    "^(x)<y>!", "--name=value", "a,b;c", "\xE4\xB8\xAD\xE6\x96\x87",
};

// Each argument arrives as one, whatever it holds, and nothing it names runs: given to
// the program directly, and through cmd.exe to a batch file that hands them on with %*,
// as Scoop's own shim does.
TEST(WindowsProcess, EachArgumentArrivesWholeAndNothingItNamesRuns) {
  const Tools tools;
  tools.fake(L"pipx", "args\nexit 0\n");
  auto direct = kAwkward;
  direct.push_back("%PATH%");  // a program's arguments know no expansion
  const auto r = run_program("pipx", direct);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(tools.args_of(L"pipx"), direct);

  tools.fake(L"helper", "args\nerr helped\nexit 7\n");
  tools.batch(L"scoop", "@echo off\r\n\"" + path_text(tools.dir() / L"helper.exe") + "\" %*\r\nexit /b %errorlevel%\r\n");
  const auto b = run_program("scoop", kAwkward);
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(b->exit_code, 7);
  EXPECT_EQ(b->err, "helped\n");
  EXPECT_EQ(tools.args_of(L"helper"), kAwkward);
  for (const wchar_t* ran : {L"ran-and", L"ran-pipe", L"ran-quote"}) {
    EXPECT_FALSE(test::exists_itself(tools.dir() / ran)) << path_text(ran);
    EXPECT_FALSE(test::exists_itself(fs::current_path() / ran)) << path_text(ran);
  }

  // What cmd cannot carry is refused before anything starts.
  fs::remove(tools.dir() / L"helper.args");
  const auto refused = run_program("scoop", {"update", "100%"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "批处理文件的路径或参数含有 cmd.exe 无法原样传递的字符（%、回车、换行或 NUL）");
  EXPECT_FALSE(test::exists_itself(tools.dir() / L"helper.args"));
}

TEST(WindowsProcess, DrainsBothStreamsAndKeepsTheTailOfEach) {
  const Tools tools;
  // Well beyond a pipe's buffer on both streams, so reading one at a time would hang.
  tools.fake(L"pipx", "out-bytes 300000\nerr-bytes 200000\nexit 3\n");
  const auto r = run_program("pipx", {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_FALSE(r->timed_out);
  EXPECT_EQ(r->out.size(), RunLimits{}.keep_bytes);
  EXPECT_EQ(r->err.size(), RunLimits{}.keep_bytes);
  EXPECT_TRUE(r->out_truncated);
  EXPECT_TRUE(r->err_truncated);

  // What is kept is the end, byte for byte; output within the limit is kept whole.
  tools.fake(L"pipx", "count 100000\nerr last\n");
  const auto counted = run_program("pipx", {}, {.keep_bytes = 13});
  ASSERT_TRUE(counted) << counted.error();
  EXPECT_EQ(counted->out, "99999\n100000\n");
  EXPECT_TRUE(counted->out_truncated);
  EXPECT_EQ(counted->err, "last\n");
  EXPECT_FALSE(counted->err_truncated);
}

// Standard input is the null device; the exit code is read as a signed number, an NTSTATUS
// included, and no signal is ever named.
TEST(WindowsProcess, StandardInputIsEmptyAndTheExitCodeIsSigned) {
  const Tools tools;
  const struct {
    std::string steps;
    int exit_code;
  } rows[] = {
      {"stdin\n", 0},
      {"stdin\nexit 255\n", 255},
      {"stdin\nexit -1073741510\n", -1073741510},
      {"stdin\nexit -1\n", -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.steps);
    tools.fake(L"pipx", row.steps);
    const auto r = run_program("pipx", {});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->out, "stdin:0\n");
    EXPECT_EQ(r->exit_code, row.exit_code);
    EXPECT_FALSE(r->signal);
    EXPECT_FALSE(r->stopped_by);
    EXPECT_FALSE(r->stopped_member);
    EXPECT_FALSE(r->timed_out);
  }
}

// A package manager that leaves a process running, holding our pipes: the run ends a short
// while after the program itself has, with what it had printed, and nothing is ended.
TEST(WindowsProcess, AProcessLeftBehindDoesNotHoldTheRunAndIsNotEnded) {
  const Tools tools;
  const std::string mark = new_mark();
  tools.fake(L"pipx", "leave " + mark + "\nerr gone\nexit 0\n");
  const auto started = std::chrono::steady_clock::now();
  const auto r = run_program("pipx", {});
  const auto took = std::chrono::steady_clock::now() - started;
  const bool left_running = runs(mark, "left");
  release(mark);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_FALSE(r->timed_out);
  EXPECT_EQ(r->err, "gone\n");
  EXPECT_TRUE(left_running) << "the job's close ended what the package manager left";
  EXPECT_TRUE(ends(mark, "left"));
  EXPECT_LT(took, std::chrono::minutes(1));
}

// Past its deadline, the job has the grace and is then terminated: every process of it,
// the child and grandchild that ignore Ctrl-C and Ctrl-Break included. The job is over as
// soon as no process of it is left, whatever holds the pipes: a process that holds none
// and outlives the program is waited for, and the grace is not waited out once the job is
// over. No process may leave the job.
TEST(WindowsProcess, PastTheDeadlineTheJobHasItsGraceThenEnds) {
  const struct {
    const char* name;
    std::string steps;  // $ is the mark
    milliseconds deadline;
    milliseconds grace;
    std::vector<const char*> ended;  // the markers gone once the run has returned
    bool over_soon = false;          // over long before the grace has passed
    const char* err = "partial\n";
  } cases[] = {
      // Up well before its deadline, however loaded the machine.
      {"a child and a grandchild that ignore the requests", "tree $\nerr partial\nhang\n", std::chrono::seconds(2),
       milliseconds(300), {"child", "grandchild"}},
      {"the program, alone", "err partial\nhang\n", milliseconds(300), milliseconds(300), {}},
      {"a member without our pipes outlives the program in the grace",
       "member $ 1500\nerr partial\nsleep 700\nexit 0\n", milliseconds(200), std::chrono::seconds(30), {"member"},
       true},
      {"a process started to break away stays in the job", "breakaway\nhang\n", milliseconds(300), milliseconds(300),
       {}, false, "kept\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Tools tools;
    const std::string mark = new_mark();
    tools.fake(L"pipx", marked(c.steps, mark));
    const auto started = std::chrono::steady_clock::now();
    const auto r = run_program("pipx", {}, {.deadline = c.deadline, .stop_wait = c.grace});
    const auto took = std::chrono::steady_clock::now() - started;
    std::vector<const char*> running;
    for (const char* role : c.ended) {
      if (runs(mark, role)) running.push_back(role);
    }
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->timed_out);
    // How far the fake got before its deadline on a loaded machine is not asserted.
    EXPECT_TRUE(r->err.empty() || r->err == c.err) << r->err;
    EXPECT_EQ(r->out, "");
    if (c.over_soon) {
      EXPECT_EQ(r->exit_code, 0);
      EXPECT_EQ(file_text(tools.dir() / ("pipx-" + mark + ".done")), "done\n") << "ended before it was done";
      EXPECT_LT(took, c.deadline + c.grace / 2) << "the grace was waited out for a job already over";
      EXPECT_TRUE(running.empty()) << "the job was taken for over while a process of it ran";
    } else {
      EXPECT_EQ(r->exit_code, kEnded);
    }
    for (const char* role : c.ended) EXPECT_TRUE(ends(mark, role)) << role << " still runs";
  }
}

// The console scenarios: a run of the fake, at a console of its own, where Ctrl-C is
// pressed once the fake's processes run (the one a test named), and the run's console
// input mode.
constexpr int kSurvived = 7;
const wchar_t* kMarkVariable = L"BRX_PROCESS_TEST_MARK";
const wchar_t* kGraceVariable = L"BRX_PROCESS_TEST_GRACE_MS";
const wchar_t* kDelayVariable = L"BRX_PROCESS_TEST_DELAY_MS";
const wchar_t* kWaitForVariable = L"BRX_PROCESS_TEST_WAIT_FOR";
const wchar_t* kDeadlineVariable = L"BRX_PROCESS_TEST_DEADLINE_MS";

std::string env_text(const wchar_t* name) {
  const wchar_t* value = ::_wgetenv(name);
  return value == nullptr ? std::string() : utf8_from_utf16(std::u16string(value, value + std::wcslen(value)));
}

milliseconds env_ms(const wchar_t* name) { return milliseconds(std::atoi(env_text(name).c_str())); }

const bool g_console_child = brx_test::serve_console_scenarios({
    {"process-ctrl-c-alone",
     [] {
       ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
       ::Sleep(30'000);
       return kSurvived;
     }},
    {"process-ctrl-c",
     [] {
       const std::string mark = env_text(kMarkVariable);
       const std::string role = env_text(kWaitForVariable);
       const milliseconds delay = env_ms(kDelayVariable);
       std::thread([mark, role, delay] {
         if (!brx::test::eventually([&] { return runs(mark, role.c_str()); })) return;
         std::this_thread::sleep_for(delay);
         brx_test::write_result("sent " + std::to_string(::GetTickCount64()) + "\n");
         ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
       }).detach();
       const auto r = run_program("pipx", {}, {.deadline = env_ms(kDeadlineVariable), .stop_wait = env_ms(kGraceVariable)});
       // A run that returns before the Ctrl-C came (past its deadline) waits for it.
       if (r) brx_test::write_result("returned\n");
       ::Sleep(30'000);
       return kSurvived;
     }},
    {"process-console-mode",
     [] {
       const std::string before = brx_test::input_mode_text();
       const auto r = run_program("pipx", {});
       const std::string after = brx_test::input_mode_text();
       brx_test::write_result(before + " " + (r ? r->out : r.error()) + after);
       return 0;
     }},
});

// Interrupted, a run ends its job within one grace, and the process ends as an interrupt
// ends it: the job is over once no process of it is left, and an interrupt during the
// grace of a deadline waits for that grace, not one of its own; what still runs then is
// terminated, before the process ends.
TEST(WindowsProcessConsoleTest, CtrlCEndsTheJobWithinOneGrace) {
  const auto alone = brx_test::run_in_console("process-ctrl-c-alone");
  ASSERT_NE(alone.exit_code, static_cast<DWORD>(kSurvived));
  const milliseconds kNoDeadline = std::chrono::minutes(10);
  const struct {
    const char* name;
    std::string steps;  // $ is the mark
    const char* wait_for;
    milliseconds deadline;
    milliseconds grace;
    milliseconds delay;  // after wait_for runs, before Ctrl-C
    std::vector<const char*> ended;
    milliseconds ends_within;  // counted from the Ctrl-C
  } cases[] = {
      {"a child and a grandchild that ignore it", "tree $\nhang\n", "grandchild", kNoDeadline, std::chrono::seconds(1),
       milliseconds(0), {"child", "grandchild"}, std::chrono::seconds(30)},
      // Over by itself long before the grace has passed. The program exits well after the
      // Ctrl-C, since Windows runs the handler on a thread of its own, which a loaded machine
      // may start late: a program that exited first would have the run return normally.
      {"a member without our pipes, ending in the grace", "member $ 4000\nsleep 3000\nexit 0\n", "member",
       kNoDeadline, std::chrono::seconds(60), milliseconds(0), {"member"}, std::chrono::seconds(30)},
      // Pressed 3 s into the grace of the deadline, which ends 3 s later: not 6 s.
      {"during the grace of the deadline", "tree $\nhang\n", "grandchild", milliseconds(300), std::chrono::seconds(6),
       milliseconds(3300), {"child", "grandchild"}, milliseconds(5000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Tools tools;
    const std::string mark = new_mark();
    tools.fake(L"pipx", marked(c.steps, mark));
    const EnvSet mark_set("BRX_PROCESS_TEST_MARK", mark);
    const EnvSet grace_set("BRX_PROCESS_TEST_GRACE_MS", std::to_string(c.grace.count()));
    const EnvSet delay_set("BRX_PROCESS_TEST_DELAY_MS", std::to_string(c.delay.count()));
    const EnvSet wait_set("BRX_PROCESS_TEST_WAIT_FOR", c.wait_for);
    const EnvSet deadline_set("BRX_PROCESS_TEST_DEADLINE_MS", std::to_string(c.deadline.count()));
    const auto run = brx_test::run_in_console("process-ctrl-c");
    const ULONGLONG ended_at = ::GetTickCount64();
    EXPECT_EQ(run.exit_code, alone.exit_code) << run.result;
    ASSERT_TRUE(run.result.starts_with("sent ")) << run.result;
    EXPECT_EQ(run.result.find("returned"), std::string::npos) << run.result;
    const ULONGLONG sent = std::strtoull(run.result.c_str() + 5, nullptr, 10);
    EXPECT_LT(ended_at - sent, static_cast<ULONGLONG>(c.ends_within.count()));
    for (const char* role : c.ended) EXPECT_TRUE(ends(mark, role)) << role << " still runs";
    if (c.steps.starts_with("member")) {
      EXPECT_EQ(file_text(tools.dir() / ("pipx-" + mark + ".done")), "done\n") << "ended before it was done";
    }
  }
}

// The program shares our console, where it may ask its user, and the console's input mode
// it changed (echo off for a password) comes back when it ends.
TEST(WindowsProcessConsoleTest, TheProgramSharesTheConsoleAndItsModeComesBack) {
  const Tools tools;
  tools.fake(L"pipx", "console on the console\necho-off\nmode\nexit 0\n");
  const auto run = brx_test::run_in_console("process-console-mode");
  ASSERT_EQ(run.exit_code, 0u) << run.result;
  EXPECT_NE(brx_test::shown_text(run.screen).find("on the console"), std::string::npos) << run.screen;
  // "<before> mode:<the child's>\n<after>"
  const std::size_t space = run.result.find(' ');
  const std::size_t line_end = run.result.find('\n');
  ASSERT_NE(space, std::string::npos) << run.result;
  ASSERT_NE(line_end, std::string::npos) << run.result;
  const std::string before = run.result.substr(0, space);
  const std::string child = run.result.substr(space + 1, line_end - space - 1);
  const std::string after = run.result.substr(line_end + 1);
  EXPECT_NE(child, "mode:" + before) << "the child changed nothing";
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace brx::platform
