// Target and scope words, "all", harness detection and the skills root.
#include "skills/targets.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using brx::err::Args;
using brx::err::Internal;
using namespace brx::skills;
namespace fs = std::filesystem;

// The error kind is prefixed so that each check fixes both the kind and the text; any other kind
// becomes "other" and fails the comparison.
std::string message_of(const brx::CliError& e) {
  if (const auto* a = e.get<Args>()) return "args:" + a->message;
  if (const auto* i = e.get<Internal>()) return "internal:" + i->message;
  return "other";
}

// Words match exactly: a leading space or other letter case is refused, and the message repeats
// the input as given. parse_target refuses "all", and resolve_skill_targets, which does take
// "all", still refuses "ALL".
TEST(SkillTargets, WordsAreExactAndMessagesRepeatTheText) {
  EXPECT_EQ(parse_skill_scope("user").value(), SkillScope::User);
  EXPECT_EQ(parse_skill_scope("project").value(), SkillScope::Project);
  EXPECT_EQ(message_of(parse_skill_scope(" user").error()), "args:未知 scope  user；可选 user | project");
  EXPECT_EQ(message_of(parse_skill_scope("User").error()), "args:未知 scope User；可选 user | project");
  for (Target t : kAllTargets) EXPECT_EQ(parse_target(as_str(t)).value(), t);
  for (const char* bad : {"Claude", "ALL", " claude", "all", ""}) {
    EXPECT_EQ(message_of(parse_target(bad).error()),
              std::string("args:未知 target ") + bad + "；可选 claude | codex | openclaw | hermes | all")
        << bad;
  }
  EXPECT_EQ(message_of(resolve_skill_targets("ALL", SkillScope::User).error()),
            "args:未知 target ALL；可选 claude | codex | openclaw | hermes | all");
  EXPECT_EQ(harness_dir(Target::openclaw), ".openclaw");
}

// In the project scope, the root is the harness folder plus skills, under whatever folder is
// current.
TEST(SkillTargets, SkillsRootUnderTheCurrentDirectory) {
  EXPECT_EQ(skills_dir(Target::hermes, SkillScope::Project).value(),
            fs::current_path() / ".hermes" / "skills");
}

}  // namespace
