/*
 * Maps each harness to its name and to its dot-folder under the home or current directory, parses
 * the target and scope words, and finds which harnesses are present. resolve_skill_targets turns a
 * target word into the list the installer loops over. skills_dir gives the folder the book
 * directories live under.
 */
#include "skills/targets.hpp"

#include "platform/dirs.hpp"
#include "platform/folders.hpp"

#include <string>

namespace brx::skills {
namespace {

struct TargetRow {
  Target target;
  std::string_view name;
  std::string_view dir;
};

constexpr TargetRow kTargets[] = {
    {Target::claude, "claude", ".claude"},
    {Target::codex, "codex", ".codex"},
    {Target::openclaw, "openclaw", ".openclaw"},
    {Target::hermes, "hermes", ".hermes"},
};

// Indexes kTargets by the enum's value, so the rows must stay in the enum's order: claude 0, codex
// 1, openclaw 2, hermes 3.
const TargetRow& row_of(Target t) { return kTargets[static_cast<std::size_t>(t)]; }

}  // namespace

std::string_view as_str(Target t) { return row_of(t).name; }
std::string_view harness_dir(Target t) { return row_of(t).dir; }

std::string_view as_str(SkillScope s) { return s == SkillScope::User ? "user" : "project"; }

Result<SkillScope> parse_skill_scope(std::string_view text) {
  if (text == "user") return SkillScope::User;
  if (text == "project") return SkillScope::Project;
  return args_error("未知 scope " + std::string(text) + "；可选 user | project");
}

// Only the four names in kTargets match here; resolve_skill_targets handles "all" before calling
// this.
Result<Target> parse_target(std::string_view text) {
  for (const auto& r : kTargets) {
    if (r.name == text) return r.target;
  }
  return args_error("未知 target " + std::string(text) + "；可选 claude | codex | openclaw | hermes | all");
}

Result<std::vector<Target>> resolve_skill_targets(std::string_view text, SkillScope scope) {
  if (text == "all") {
    // A project install uses all four targets without detecting anything. A user install keeps
    // only the harnesses whose folder exists in the home directory, and finding none is an
    // argument error.
    if (scope == SkillScope::Project) return std::vector<Target>(std::begin(kAllTargets), std::end(kAllTargets));
    auto found = detect_harnesses();
    if (found.empty()) {
      return args_error(
          "本机没发现任何受支持的 harness（找不到 ~/.claude、~/.codex、~/.openclaw、~/.hermes）；用 --target <名字> "
          "指定一个，或先装上对应 harness");
    }
    return found;
  }
  auto t = parse_target(text);
  if (!t) return std::unexpected(std::move(t.error()));
  return std::vector<Target>{*t};
}

bool detect_harness(Target t) {
  auto home = platform::home_dir();
  if (!home) return false;
  return platform::is_directory(*home / harness_dir(t));
}

std::vector<Target> detect_harnesses() {
  std::vector<Target> out;
  for (Target t : kAllTargets) {
    if (detect_harness(t)) out.push_back(t);
  }
  return out;
}

Result<std::filesystem::path> skills_dir(Target t, SkillScope scope) {
  std::filesystem::path base;
  if (scope == SkillScope::User) {
    auto home = platform::home_dir();
    if (!home) return internal_error("无法定位 home 目录");
    base = std::move(*home);
  } else {
    auto cwd = platform::current_dir();
    if (!cwd) return internal_error("无法定位当前目录: " + cwd.error());
    base = std::move(*cwd);
  }
  // For example, user scope with codex gives <home>/.codex/skills.
  return base / harness_dir(t) / "skills";
}

}  // namespace brx::skills
