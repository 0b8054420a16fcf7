#pragma once
// Installing the skill books into one harness, reporting their state and removing
// them. A book directory is the program's own only when it holds a valid install
// marker: without one it is never overwritten and never removed.
#include "util/version.hpp"
#include "error/cli_error.hpp"
#include "records/record.hpp"
#include "skills/reports.hpp"
#include "skills/targets.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace brx::skills {

using brx::kCliVersion;
using brx::kContractVersion;
inline constexpr std::string_view kMarkerFile = ".brx-install.json";
inline constexpr std::string_view kBookFile = "SKILL.md";

struct Marker {
  std::string cli;
  std::string contract;
  std::string book;
};
BRX_RECORD(Marker, req("cli", &Marker::cli), req("contract", &Marker::contract), req("book", &Marker::book))

// The marker of a book directory, or none when it is missing, unreadable or invalid.
std::optional<Marker> read_install_marker(const std::filesystem::path& book_dir);

// The text a report shows for a path (parts that are not valid UTF-8 replaced).
std::string display_path(const std::filesystem::path& path);

Result<InstallReport> install_skills(Target target, SkillScope scope);
Result<InstallStatusReport> skills_status(Target target, SkillScope scope);
Result<UninstallReport> uninstall_skills_for(Target target, SkillScope scope);

// One report per target in order; the first failure ends the loop.
Result<std::vector<InstallReport>> install_skills_for(const std::vector<Target>& targets, SkillScope scope);
Result<std::vector<InstallStatusReport>> skills_status_for(const std::vector<Target>& targets, SkillScope scope);

}  // namespace brx::skills
