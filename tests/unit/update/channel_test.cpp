/*
 * Tests for how the updater classifies an installed executable by its path into Brew, Scoop, Pipx,
 * Uv or Unknown, and how it derives the path to run after an upgrade. They also cover each
 * channel's name and upgrade command, and tail_excerpt, which shortens captured output. Each table
 * test runs every row through one assertion.
 */
#include "update/channel.hpp"

#include <gtest/gtest.h>

#include <string>

namespace brx::update {
namespace {

// Matching ignores letter case in components and needs the file name to be exactly brx or brx.exe.
// Scoop also needs a Users\<name>\scoop\apps\brx layout. An extra trailing component or an empty
// path gives Unknown. A doubled separator between pipx and venvs is accepted, but a component
// between them is not.
TEST(InstallChannel, DetectsChannelFromPathComponents) {
  struct Case {
    const char* path;
    InstallChannel want;
  } cases[] = {
      {"/opt/homebrew/Cellar/brx/0.1.20/bin/brx", InstallChannel::Brew},
      {"/usr/local/Cellar/BRX/1.0/BIN/brx", InstallChannel::Brew},
      {"/usr/local/Cellar/brx/1.0/bin/brx-real", InstallChannel::Unknown},
      {"/usr/local/Cellar/brx/1.0/bin/brx.exe", InstallChannel::Unknown},
      {"C:\\Users\\me\\scoop\\apps\\brx\\0.1.20\\brx.exe", InstallChannel::Scoop},
      {"\\\\?\\C:\\Users\\me\\SCOOP\\Apps\\BRX\\current\\BRX.EXE", InstallChannel::Scoop},
      {"C:\\ProgramData\\scoop\\apps\\brx\\0.1.20\\brx.exe", InstallChannel::Unknown},
      {"C:\\Users\\me\\scoop\\apps\\brx\\current\\brx.exe\\extra", InstallChannel::Unknown},
      {"C:\\Users\\me\\scoop2\\apps\\brx\\current\\brx.exe", InstallChannel::Unknown},
      {"C:\\Users\\me\\pipx\\venvs\\brx-quant-cli\\Scripts\\brx.exe", InstallChannel::Pipx},
      {"/home/me/.local/share/uv/tools/brx-quant-cli/bin/brx", InstallChannel::Uv},
      {"/home/me/uv/tools/pipx/venvs/brx", InstallChannel::Pipx},
      {"/home/me/pipx//venvs/brx", InstallChannel::Pipx},
      {"/home/me/pipx/x/venvs/brx", InstallChannel::Unknown},
      {"/home/me/build/brx", InstallChannel::Unknown},
      {"", InstallChannel::Unknown},
  };
  // Streaming the path names the failing row, since all rows share this one assertion.
  for (const auto& c : cases) EXPECT_EQ(detect_install_channel(c.path), c.want) << c.path;
}

// Brew swaps Cellar/brx/<version> for opt/brx, Scoop swaps the version directory for current, and
// other channels return the path unchanged. Relative paths and leading separators keep their root.
// In the mixed-separator row, the components after the root come back joined with backslashes.
TEST(InstallChannel, PostUpgradePathFollowsTheChannelsStableLink) {
  struct Case {
    const char* path;
    InstallChannel channel;
    const char* want;
  } cases[] = {
      {"/opt/homebrew/Cellar/brx/0.1.20/bin/brx", InstallChannel::Brew, "/opt/homebrew/opt/brx/bin/brx"},
      {"opt/homebrew/Cellar/brx/0.1.20/bin/brx", InstallChannel::Brew, "opt/homebrew/opt/brx/bin/brx"},
      {"//host/Cellar/brx/1/bin/brx", InstallChannel::Brew, "//host/opt/brx/bin/brx"},
      {"/a/b\\Cellar/brx/1/bin/brx", InstallChannel::Brew, "/a\\b\\opt\\brx\\bin\\brx"},
      {"\\\\?\\C:\\Users\\me\\scoop\\apps\\brx\\0.1.20\\brx.exe", InstallChannel::Scoop,
       "\\\\?\\C:\\Users\\me\\scoop\\apps\\brx\\current\\brx.exe"},
      {"C:\\Users\\me\\scoop\\apps\\brx\\0.1.20\\brx.exe", InstallChannel::Scoop,
       "C:\\Users\\me\\scoop\\apps\\brx\\current\\brx.exe"},
      {"/home/me/.local/share/uv/tools/brx-quant-cli/bin/brx", InstallChannel::Uv,
       "/home/me/.local/share/uv/tools/brx-quant-cli/bin/brx"},
      {"/x/pipx/venvs/brx/bin/brx", InstallChannel::Pipx, "/x/pipx/venvs/brx/bin/brx"},
      {"/x/y/brx", InstallChannel::Unknown, "/x/y/brx"},
  };
  for (const auto& c : cases) EXPECT_EQ(post_upgrade_path(c.path, c.channel), c.want) << c.path;
}

TEST(InstallChannel, NamesAndUpgradeCommands) {
  EXPECT_EQ(channel_name(InstallChannel::Brew), "brew");
  EXPECT_EQ(channel_name(InstallChannel::Unknown), "unknown");
  // upgrade_command yields an empty result for Unknown, so the check comes before dereferencing.
  const auto uv = upgrade_command(InstallChannel::Uv);
  ASSERT_TRUE(uv);
  EXPECT_EQ(uv->program, "uv");
  EXPECT_EQ(uv->args, (std::vector<std::string>{"tool", "upgrade", "brx-quant-cli"}));
  // Here display is the program followed by its arguments, separated by spaces.
  EXPECT_EQ(uv->display, "uv tool upgrade brx-quant-cli");
  EXPECT_EQ(upgrade_command(InstallChannel::Scoop)->display, "scoop update brx");
  EXPECT_FALSE(upgrade_command(InstallChannel::Unknown));
}

// Trimming removes Unicode spaces such as U+3000 and U+00A0 as well as ASCII ones. Output longer
// than the limit keeps its final bytes behind an ellipsis; output exactly at the limit gets none.
TEST(TailExcerpt, TrimsAndKeepsTheTailAtACharacterBoundary) {
  EXPECT_EQ(tail_excerpt("  ok \n", 500), "ok");
  EXPECT_EQ(tail_excerpt("", 500), "");
  EXPECT_EQ(tail_excerpt("\u3000 x \u00a0", 500), "x");
  const std::string letters(2001, 'a');
  // 2001 bytes against a limit of 2000 drops one leading 'a' and prepends U+2026.
  EXPECT_EQ(tail_excerpt(letters, 2000), "\u2026" + std::string(2000, 'a'));
  EXPECT_EQ(tail_excerpt(std::string(2000, 'b'), 2000), std::string(2000, 'b'));
  // "é" is two bytes: a cut inside it moves forward to the next character.
  EXPECT_EQ(tail_excerpt("xé\xc3\xa9z", 4), "\u2026éz");
  // A byte that is not valid UTF-8 comes back as U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(tail_excerpt("ab\xff", 500), "ab\xef\xbf\xbd");
}

}  // namespace
}  // namespace brx::update
