#pragma once
// Which package manager installed the running program, judged from its canonical
// path alone, and how that package manager upgrades it. Nothing here runs a
// process or touches the disk.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brx::update {

enum class InstallChannel : std::uint8_t { Brew = 0, Scoop = 1, Pipx = 2, Uv = 3, Unknown = 4 };

// "brew", "scoop", "pipx", "uv"; "unknown" for the last value.
std::string_view channel_name(InstallChannel channel);

struct UpgradeCommand {
  std::string_view program;  // looked up by name on the search path
  std::vector<std::string> args;
  std::string_view display;
};

// The command that upgrades the program installed by that channel; none for Unknown.
std::optional<UpgradeCommand> upgrade_command(InstallChannel channel);

std::string to_forward_slashes(std::string_view path);

// The non-empty components of a path text, split at "/" and "\".
std::vector<std::string> path_components(std::string_view path);

// Index of the "Cellar" component of a Homebrew layout ending in Cellar/brx/<version>/bin/brx.
std::optional<std::size_t> is_homebrew_install(const std::vector<std::string>& components);
// Index of the "scoop" component of a per-user Scoop layout ending in scoop/apps/brx/<version>/brx.exe.
std::optional<std::size_t> is_scoop_install(const std::vector<std::string>& components);
// Whether two adjacent components equal first and second (ASCII case-insensitive).
bool has_component_pair(const std::vector<std::string>& components, std::string_view first,
                        std::string_view second);

InstallChannel detect_install_channel(std::string_view canonical_path);

// Where the program will be found after a successful upgrade through that channel.
std::string post_upgrade_path(std::string_view canonical_path, InstallChannel channel);

// Scoop's update passes over an app while a process runs from the app's folder, and says
// so, yet exits with 0; brx update is itself such a process. The lines of the two outputs
// (standard output's first) in which Scoop says it, trimmed and joined by a blank; none
// when it does not.
std::optional<std::string> scoop_running_refusal(std::string_view out, std::string_view err);

// Scoop gives its reasons (no manifest for the app, a failed hash check) as lines that begin
// with "ERROR ", on standard output when it is redirected, and may exit with 0 all the same.
// Those lines of the two outputs, as scoop_running_refusal gives its own; none when there are none.
std::optional<std::string> scoop_error_lines(std::string_view out, std::string_view err);

// The trimmed output as text; when longer than max_bytes, "…" and its last max_bytes
// bytes at most, cut at a character boundary.
std::string tail_excerpt(std::string_view output, std::size_t max_bytes);

}  // namespace brx::update
