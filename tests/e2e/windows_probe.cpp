/*
 * Runs a Windows probe program, named by BRX_E2E_WINDOWS_PROBE, to read a path's access list or to
 * hold a file open. access_list runs the probe once and splits its two output lines into the
 * user's SID, the whole DACL and its parenthesised entries; expect_owner_only checks each entry's
 * trustee and type. HeldOpen starts the probe with "hold" and waits for its first output line. It
 * then keeps the write end of the probe's standard input, so the file stays held until release
 * closes that pipe and reaps the probe.
 */
#include "windows_probe.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <utility>

namespace brx::e2e {

std::filesystem::path windows_probe() {
  const char* path = std::getenv("BRX_E2E_WINDOWS_PROBE");
  return path == nullptr ? std::filesystem::path() : std::filesystem::path(path);
}

std::optional<AccessList> access_list(const BrxEnv& env, const std::filesystem::path& path) {
  if (windows_probe().empty()) {
    ADD_FAILURE() << "BRX_E2E_WINDOWS_PROBE names no program";
    return std::nullopt;
  }
  const RunResult r = env.run_program(windows_probe(), {"access", path.string()});
  std::istringstream lines(r.out);
  AccessList acl;
  // The probe prints two lines, the user's SID first and the whole DACL second; a missing line
  // fails the call just as a nonzero exit does.
  if (r.exit_code != 0 || !std::getline(lines, acl.user) || !std::getline(lines, acl.list)) {
    ADD_FAILURE() << "no access list of " << path << ": " << r.err;
    return std::nullopt;
  }
  // A Windows program's lines end in "\r\n".
  for (std::string* line : {&acl.user, &acl.list}) {
    if (line->ends_with('\r')) line->pop_back();
  }
  // Each "(" starts an entry, cut through the next ")"; for example "D:P(A;;FA;;;X)(A;;FA;;;SY)"
  // gives "(A;;FA;;;X)" and "(A;;FA;;;SY)".
  for (std::size_t at = acl.list.find('('); at != std::string::npos; at = acl.list.find('(', at + 1)) {
    acl.entries.push_back(acl.list.substr(at, acl.list.find(')', at) + 1 - at));
  }
  return acl;
}

void expect_owner_only(const BrxEnv& env, const std::filesystem::path& path) {
  SCOPED_TRACE(path.string());
  const auto acl = access_list(env, path);
  if (!acl) return;
  bool user_has_all = false;
  for (const std::string& entry : acl->entries) {
    // (type;flags;rights;object;inherited object;trustee)
    const std::string trustee = entry.substr(entry.rfind(';') + 1, entry.size() - entry.rfind(';') - 2);
    EXPECT_TRUE(trustee == acl->user || trustee == "SY") << acl->list;
    EXPECT_TRUE(entry.starts_with("(A;")) << acl->list;
    if (trustee == acl->user && entry.find(";FA;") != std::string::npos) user_has_all = true;
  }
  EXPECT_TRUE(user_has_all) << acl->list;
}

HeldOpen::HeldOpen(const BrxEnv& env, const std::filesystem::path& path, Sharing sharing) {
  if (windows_probe().empty()) {
    ADD_FAILURE() << "BRX_E2E_WINDOWS_PROBE names no program";
    return;
  }
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  std::vector<std::string> args = {"hold", path.string()};
  if (sharing == Sharing::read_write) args.push_back("read-write");
  pid_ = env.start(args, in[0], out[1], windows_probe());
  ::close(in[0]);
  ::close(out[1]);
  in_ = in[1];
  // "held" once the file is open; the end of its output when it could not open it.
  std::string said;
  char buf[256];
  for (ssize_t n; said.find('\n') == std::string::npos && (n = ::read(out[0], buf, sizeof buf)) > 0;) {
    said.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  held_ = said.starts_with("held");
  if (!held_) ADD_FAILURE() << "the file was not held open: " << said;
}

HeldOpen::~HeldOpen() { release(); }

void HeldOpen::release() {
  // Closing the probe's standard input tells it to let the file go. Resetting both fields to -1
  // means a later call, such as the destructor's after an explicit release, does nothing.
  if (in_ >= 0) ::close(std::exchange(in_, -1));
  if (pid_ > 0) ::waitpid(std::exchange(pid_, -1), nullptr, 0);
}

}  // namespace brx::e2e
