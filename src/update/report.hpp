/*
 * Records for the report of brx update. BRX_RECORD binds each field to its key. Fields marked req
 * are always written, and fields marked omit_when_absent are left out when empty. updated is the
 * only optional field declared without omit_when_absent.
 */
#pragma once
// The document `brx update` prints.
#include "json/value.hpp"
#include "records/record.hpp"

#include <optional>
#include <string>
#include <vector>

namespace brx::update {

// One row per book whose recorded cli or contract version differs from the reference pair. Books
// lacking either version are not listed.
struct StaleBook {
  std::string target;
  std::string book;
  std::string path;
  std::string installed_cli;
  std::string installed_contract;
};
BRX_RECORD(StaleBook, req("target", &StaleBook::target), req("book", &StaleBook::book),
           req("path", &StaleBook::path), req("installed_cli", &StaleBook::installed_cli),
           req("installed_contract", &StaleBook::installed_contract))

struct RefreshResult {
  std::string target;
  // True on exit 0 of the upgraded program or on installer success. detail holds its output,
  // "installed N books", or the failure text.
  bool ok = false;
  std::string detail;
};
BRX_RECORD(RefreshResult, req("target", &RefreshResult::target), req("ok", &RefreshResult::ok),
           req("detail", &RefreshResult::detail))

struct SkillsCheck {
  std::vector<std::string> checked_targets;
  // False with skip_reason set when the self-check gave no version; stale then stays empty.
  bool evaluated = false;
  std::optional<std::string> skip_reason;
  std::vector<StaleBook> stale;
  // Set only when there are stale books and the session is interactive. refreshed exists only on
  // acceptance, with one row per distinct target in order of first appearance.
  bool refresh_offered = false;
  std::optional<bool> refresh_accepted;
  std::optional<std::vector<RefreshResult>> refreshed;
};
BRX_RECORD(SkillsCheck, req("checked_targets", &SkillsCheck::checked_targets),
           req("evaluated", &SkillsCheck::evaluated),
           opt("skip_reason", &SkillsCheck::skip_reason, omit_when_absent), req("stale", &SkillsCheck::stale),
           req("refresh_offered", &SkillsCheck::refresh_offered),
           opt("refresh_accepted", &SkillsCheck::refresh_accepted, omit_when_absent),
           opt("refreshed", &SkillsCheck::refreshed, omit_when_absent))

struct UpdateReport {
  std::string channel;
  // True only once the package manager exited 0. For an unknown channel it stays false, with
  // updated false and remediation set.
  bool attempted = false;
  std::optional<bool> updated;  // null when the upgraded program could not confirm its version
  std::string cli;
  // Set whenever the self-check gave a version, even an unchanged one.
  std::optional<std::string> cli_after;
  std::optional<json::Value> remediation;
  SkillsCheck skills;
};
BRX_RECORD(UpdateReport, req("channel", &UpdateReport::channel), req("attempted", &UpdateReport::attempted),
           opt("updated", &UpdateReport::updated), req("cli", &UpdateReport::cli),
           opt("cli_after", &UpdateReport::cli_after, omit_when_absent),
           opt("remediation", &UpdateReport::remediation, omit_when_absent),
           req("skills", &UpdateReport::skills))

}  // namespace brx::update
