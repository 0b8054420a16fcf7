/*
 * Runs the update command: it builds the skills installer's user-scope operations as three
 * lambdas, passes them into the update step's system dependencies, and prints the resulting report
 * as JSON. If the update itself fails, its error becomes the command's error and nothing is
 * printed. If only the printing fails, printed turns that into the output failure.
 */
#include "cli/handlers/handlers.hpp"
#include "cli/output.hpp"
#include "records/write.hpp"
#include "skills/installer.hpp"
#include "skills/targets.hpp"
#include "update/update.hpp"

namespace brx::cli {

namespace {

// The user-scope operations of the skills installer that the skills check calls in-process.
update::UserSkills user_skills() {
  update::UserSkills s;
  s.detect_harnesses = [] {
    std::vector<std::string> names;
    // Each detected harness is turned back into its text name, so the update side receives plain
    // strings.
    for (skills::Target t : skills::detect_harnesses()) names.emplace_back(skills::as_str(t));
    return names;
  };
  // A target name that parse_target refuses returns its error at once, so no status is read for
  // it.
  s.status = [](const std::string& target) -> Result<skills::InstallStatusReport> {
    auto t = skills::parse_target(target);
    if (!t) return std::unexpected(std::move(t.error()));
    return skills::skills_status(*t, skills::SkillScope::User);
  };
  s.install = [](const std::string& target) -> Result<skills::InstallReport> {
    auto t = skills::parse_target(target);
    if (!t) return std::unexpected(std::move(t.error()));
    return skills::install_skills(*t, skills::SkillScope::User);
  };
  return s;
}

}  // namespace

Status run_update_command(const Update&, bool pretty) {
  auto report = update::run_update(update::system_update_deps(user_skills()));
  if (!report) return std::unexpected(std::move(report.error()));
  return printed(records::print_json(*report, pretty));
}

}  // namespace brx::cli
