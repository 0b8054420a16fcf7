#pragma once
// brx update: upgrade through the installing package manager, confirm the new
// program's version, then check the user's installed skill books against it.
#include "util/version.hpp"
#include "error/cli_error.hpp"
#include "platform/process.hpp"
#include "skills/reports.hpp"
#include "update/report.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brx::update {

using brx::kCliVersion;
using brx::kContractVersion;
// The bucket repository address is a setting of the build.
inline constexpr std::string_view kScoopBucketUrl = BRX_SCOOP_BUCKET_URL;

// What the command needs of the skills installer, for the user scope; targets are
// passed by their names ("claude", "codex", ...).
struct UserSkills {
  // The harnesses present for the user, in target order.
  std::function<std::vector<std::string>()> detect_harnesses;
  std::function<Result<skills::InstallStatusReport>(const std::string& target)> status;
  std::function<Result<skills::InstallReport>(const std::string& target)> install;
};

// Everything outside the command's own logic, so each part can be replaced.
struct UpdateDeps {
  std::function<std::expected<std::string, std::string>()> executable_path;
  std::function<std::expected<platform::ProcessResult, std::string>(
      const std::string& program, const std::vector<std::string>& args, const platform::RunLimits& limits)>
      run_program;
  // How long each child may run and how much of its output is kept.
  platform::RunLimits limits;
  UserSkills skills;
  // Whether a person is at the terminal (standard input and standard error).
  std::function<bool()> interactive;
  // Shows the question and reads one answer line; none on a failed read or end of input.
  std::function<std::optional<std::string>(const std::string& question)> ask;
};

// The real program path, processes, terminal; skills as given.
UpdateDeps system_update_deps(UserSkills skills);

// Runs the whole command and returns the report to print.
Result<UpdateReport> run_update(const UpdateDeps& deps);

// Whether an answer to the refresh question accepts it ("y" or "yes", any case, trimmed).
bool accepts_refresh(const std::optional<std::string>& answer);

}  // namespace brx::update
