#pragma once
// What the tests under wine see or do through a Windows program of their own beside
// brx.exe (tests/programs/windows_probe.cpp), which BRX_E2E_WINDOWS_PROBE names: a Linux
// program sees only the Unix side of a file, and wine knows what Windows programs hold.
#include "brx_process.hpp"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brx::e2e {

// The probe's path; empty when none is named.
std::filesystem::path windows_probe();

// The path's access list as Windows reports it: the entries as SDDL ("(A;OICI;FA;;;S-1-…)"),
// and the SID of the user the program runs as. None when it could not be read (the
// failure is reported).
struct AccessList {
  std::string user;
  std::string list;  // the whole DACL, "D:" and its flags first
  std::vector<std::string> entries;
};
std::optional<AccessList> access_list(const BrxEnv& env, const std::filesystem::path& path);

// Checks that the access list lets nobody in but the user (with full access) and the
// system. Windows keeps brx's list, which is the user's alone; wine builds a list from
// the file's Unix mode and back, and adds SYSTEM's entry to every one.
void expect_owner_only(const BrxEnv& env, const std::filesystem::path& path);

// A Windows program holding the file open for reading, for as long as this lives or until
// released: sharing everything as brx's own reads do, or sharing no delete, as a C
// runtime's fopen, Python's open and many an indexer do.
class HeldOpen {
 public:
  enum class Sharing { all, read_write };
  HeldOpen(const BrxEnv& env, const std::filesystem::path& path, Sharing sharing = Sharing::all);
  ~HeldOpen();
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  // Whether it has the file open.
  bool held() const { return held_; }
  // Lets the file go, and waits until the program has.
  void release();

 private:
  pid_t pid_ = -1;
  int in_ = -1;  // its standard input: the file is held until this closes
  bool held_ = false;
};

}  // namespace brx::e2e
