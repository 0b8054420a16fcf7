// Harness detection and the skills root in the home folder. POSIX only: the home has to be
// the test's own, and on Windows no one process can be given a profile of its own
// (support/test_env.hpp).
#include "skills/targets.hpp"
#include "support/test_env.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using brx::err::Args;
using brx::err::Internal;
using namespace brx::skills;
namespace fs = std::filesystem;

std::string message_of(const brx::CliError& e) {
  if (const auto* a = e.get<Args>()) return "args:" + a->message;
  if (const auto* i = e.get<Internal>()) return "internal:" + i->message;
  return "other";
}

const std::string kNoHarness =
    "args:本机没发现任何受支持的 harness（找不到 ~/.claude、~/.codex、~/.openclaw、~/.hermes）；用 --target <名字> "
    "指定一个，或先装上对应 harness";

TEST(SkillTargets, AllFollowsDetectionOnlyInTheUserScope) {
  brx::test::TestEnv env;
  fs::create_directories(env.home());
  std::ofstream(env.home() / ".claude") << "a file, not a harness";
  EXPECT_EQ(message_of(resolve_skill_targets("all", SkillScope::User).error()), kNoHarness);

  EXPECT_EQ(resolve_skill_targets("all", SkillScope::Project).value(),
            (std::vector<Target>{Target::claude, Target::codex, Target::openclaw, Target::hermes}));

  fs::create_directories(env.home() / ".codex");
  fs::create_directories(env.root() / "elsewhere");
  fs::create_symlink(env.root() / "elsewhere", env.home() / ".hermes");  // a link to a folder counts
  EXPECT_EQ(detect_harnesses(), (std::vector<Target>{Target::codex, Target::hermes}));
  EXPECT_EQ(resolve_skill_targets("codex", SkillScope::User).value(), std::vector<Target>{Target::codex});
}

TEST(SkillTargets, SkillsRootUnderHome) {
  brx::test::TestEnv env;
  EXPECT_EQ(skills_dir(Target::claude, SkillScope::User).value(), env.home() / ".claude" / "skills");
}

}  // namespace
