#pragma once
// The agent harnesses the skill books install into, the two install scopes, and
// where a harness keeps its skills.
#include "error/cli_error.hpp"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace brx::skills {

// The order is that of "all", of detection and of every printed list of targets.
enum class Target : std::uint8_t { claude = 0, codex = 1, openclaw = 2, hermes = 3 };

inline constexpr Target kAllTargets[] = {Target::claude, Target::codex, Target::openclaw, Target::hermes};

std::string_view as_str(Target t);
std::string_view harness_dir(Target t);

enum class SkillScope : std::uint8_t { User = 0, Project = 1 };

std::string_view as_str(SkillScope s);

Result<SkillScope> parse_skill_scope(std::string_view text);
Result<Target> parse_target(std::string_view text);
Result<std::vector<Target>> resolve_skill_targets(std::string_view text, SkillScope scope);

// Whether <home>/<harness_dir> is a directory; false when the home folder is unknown.
bool detect_harness(Target t);
std::vector<Target> detect_harnesses();

// <base>/<harness_dir>/skills, base being the home folder or the current directory.
Result<std::filesystem::path> skills_dir(Target t, SkillScope scope);

}  // namespace brx::skills
