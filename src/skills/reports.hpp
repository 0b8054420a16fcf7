/*
 * Plain records that installer.cpp fills and BRX_RECORD maps to fixed JSON field names, with one
 * report per target and one row per book. Fields declared with req are required, and those
 * declared with opt are optional. The root and path fields hold display_path text, and cli and
 * contract hold the running program's versions.
 */
#pragma once
// The result records of `skills install`, `skills status` and `skills uninstall`.
#include "records/record.hpp"

#include <optional>
#include <string>
#include <vector>

namespace brx::skills {

struct InstalledBook {
  std::string name;
  std::string path;
};
BRX_RECORD(InstalledBook, req("name", &InstalledBook::name), req("path", &InstalledBook::path))

struct InstallReport {
  std::string target;
  std::string scope;
  std::string root;
  std::vector<InstalledBook> installed;
  std::string cli;
  std::string contract;
};
BRX_RECORD(InstallReport, req("target", &InstallReport::target), req("scope", &InstallReport::scope),
           req("root", &InstallReport::root), req("installed", &InstallReport::installed),
           req("cli", &InstallReport::cli), req("contract", &InstallReport::contract))

struct BookStatus {
  std::string name;
  std::string path;
  // As skills_status fills them, at most one of installed, stale and foreign is true. All three
  // are false when the directory is absent.
  bool installed = false;
  bool stale = false;
  bool foreign = false;
  // Set only when a marker was read, to the version it names, whether current or not.
  std::optional<std::string> installed_cli;
  std::optional<std::string> installed_contract;
};
BRX_RECORD(BookStatus, req("name", &BookStatus::name), req("path", &BookStatus::path),
           req("installed", &BookStatus::installed), req("stale", &BookStatus::stale),
           req("foreign", &BookStatus::foreign),
           opt("installed_cli", &BookStatus::installed_cli, omit_when_absent),
           opt("installed_contract", &BookStatus::installed_contract, omit_when_absent))

struct InstallStatusReport {
  std::string target;
  std::string scope;
  std::string root;
  std::vector<BookStatus> books;
  std::string cli;
  std::string contract;
  // True when any book row is not installed.
  bool needs_install = false;
};
BRX_RECORD(InstallStatusReport, req("target", &InstallStatusReport::target),
           req("scope", &InstallStatusReport::scope), req("root", &InstallStatusReport::root),
           req("books", &InstallStatusReport::books), req("cli", &InstallStatusReport::cli),
           req("contract", &InstallStatusReport::contract),
           req("needs_install", &InstallStatusReport::needs_install))

struct BookRemoval {
  std::string name;
  std::string path;
  // uninstall_skills_for sets exactly one of removed and skipped in each row.
  bool removed = false;
  std::optional<std::string> skipped;  // "absent" or "foreign"
};
BRX_RECORD(BookRemoval, req("name", &BookRemoval::name), req("path", &BookRemoval::path),
           req("removed", &BookRemoval::removed), opt("skipped", &BookRemoval::skipped, omit_when_absent))

struct UninstallReport {
  std::string target;
  std::string scope;
  std::string root;
  std::vector<BookRemoval> books;
};
BRX_RECORD(UninstallReport, req("target", &UninstallReport::target), req("scope", &UninstallReport::scope),
           req("root", &UninstallReport::root), req("books", &UninstallReport::books))

}  // namespace brx::skills
