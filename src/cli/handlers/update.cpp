#include "cli/handlers/handlers.hpp"
#include "records/write.hpp"
#include "update/update.hpp"

namespace brx::cli {

namespace {

// The user-scope operations of the skills installer that the skills check calls
// in-process. Until the installer is linked in here, no harness is detected, so
// the check reports no targets and never calls status or install.
update::UserSkills user_skills() {
  update::UserSkills s;
  s.detect_harnesses = [] { return std::vector<std::string>{}; };
  s.status = [](const std::string& target) -> Result<skills::InstallStatusReport> {
    return internal_error("skills status 不可用: " + target);
  };
  s.install = [](const std::string& target) -> Result<skills::InstallReport> {
    return internal_error("skills install 不可用: " + target);
  };
  return s;
}

}  // namespace

Status run_update_command(const Update&, bool pretty) {
  auto report = update::run_update(update::system_update_deps(user_skills()));
  if (!report) return std::unexpected(std::move(report.error()));
  records::print_json(*report, pretty);
  return {};
}

}  // namespace brx::cli
