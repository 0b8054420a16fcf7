/*
 * Works out which package manager installed the running program from its canonical path alone, and
 * what that manager's upgrade command and post-upgrade path are. path_components turns the path
 * into components. is_homebrew_install and is_scoop_install match layouts anchored at the path's
 * last five components, and the index they return is reused by post_upgrade_path to rebuild the
 * path. pipx and uv are recognised by an adjacent component pair anywhere in the path. The rest
 * picks Scoop's refusal and error lines out of its outputs and shortens output to a tail excerpt.
 */
#include "update/channel.hpp"

#include "json/format.hpp"
#include "util/text.hpp"

#include <algorithm>

namespace brx::update {

namespace {

// ASCII case-insensitive, so "CELLAR" or "Brx.EXE" match too; every component test below goes
// through it.
bool is(std::string_view component, std::string_view word) { return text::ascii_iequals(component, word); }

// Separators go only between parts, so an empty vector gives "" and one part gives itself.
std::string join(const std::vector<std::string>& parts, char sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += sep;
    out += parts[i];
  }
  return out;
}

// The lines of the two outputs (standard output's first) that the test picks, trimmed and
// joined by a blank; none when it picks none.
template <class Picks>
std::optional<std::string> scoop_lines(std::string_view out, std::string_view err, Picks picks) {
  std::string lines;
  for (const std::string_view output : {out, err}) {
    for (std::size_t at = 0; at < output.size();) {
      // find gives npos on the last line when it has no "\n"; min clamps it to the size so that
      // line is still read. A trailing "\n" sets at to the size and ends the loop with no extra
      // empty line.
      const std::size_t end = std::min(output.find('\n', at), output.size());
      const std::string_view line = text::trim(output.substr(at, end - at));
      if (picks(line)) {
        if (!lines.empty()) lines += ' ';
        lines += line;
      }
      at = end + 1;
    }
  }
  if (lines.empty()) return std::nullopt;
  return lines;
}

}  // namespace

std::string_view channel_name(InstallChannel channel) {
  switch (channel) {
    case InstallChannel::Brew: return "brew";
    case InstallChannel::Scoop: return "scoop";
    case InstallChannel::Pipx: return "pipx";
    case InstallChannel::Uv: return "uv";
    case InstallChannel::Unknown: break;
  }
  // Reached for Unknown and for any value outside the enumerators.
  return "unknown";
}

std::optional<UpgradeCommand> upgrade_command(InstallChannel channel) {
  switch (channel) {
    case InstallChannel::Brew: return UpgradeCommand{"brew", {"upgrade", "brx"}, "brew upgrade brx"};
    case InstallChannel::Scoop: return UpgradeCommand{"scoop", {"update", "brx"}, "scoop update brx"};
    case InstallChannel::Pipx:
      return UpgradeCommand{"pipx", {"upgrade", "brx-quant-cli"}, "pipx upgrade brx-quant-cli"};
    case InstallChannel::Uv:
      return UpgradeCommand{"uv", {"tool", "upgrade", "brx-quant-cli"}, "uv tool upgrade brx-quant-cli"};
    case InstallChannel::Unknown: break;
  }
  // None tells the caller there is no package manager to run.
  return std::nullopt;
}

std::string to_forward_slashes(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// The loop runs while start <= size so the text after the last separator is taken. end > start
// drops the empty pieces from leading, trailing or doubled separators. For example, "C:\\a\\\\b\\"
// gives "C:", "a", "b".
std::vector<std::string> path_components(std::string_view path) {
  const std::string text = to_forward_slashes(path);
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::optional<std::size_t> is_homebrew_install(const std::vector<std::string>& c) {
  // The version component c[i + 2] is not checked. For example,
  // /opt/homebrew/Cellar/brx/1.2.0/bin/brx has 7 components, so i = 2.
  if (c.size() < 5) return std::nullopt;
  const std::size_t i = c.size() - 5;
  if (is(c[i], "Cellar") && is(c[i + 1], "brx") && is(c[i + 3], "bin") && is(c[i + 4], "brx")) return i;
  return std::nullopt;
}

std::optional<std::size_t> is_scoop_install(const std::vector<std::string>& c) {
  if (c.size() < 5) return std::nullopt;
  // The version component c[i + 3] is not checked.
  const std::size_t i = c.size() - 5;
  if (!(is(c[i], "scoop") && is(c[i + 1], "apps") && is(c[i + 2], "brx") && is(c[i + 4], "brx.exe"))) {
    return std::nullopt;
  }
  // A global installation lives under ProgramData and is not upgraded per user.
  if (i > 0 && is(c[i - 1], "ProgramData")) return std::nullopt;
  return i;
}

bool has_component_pair(const std::vector<std::string>& c, std::string_view first, std::string_view second) {
  // Writing i + 1 < size rather than i < size - 1 keeps an empty vector from wrapping around.
  for (std::size_t i = 0; i + 1 < c.size(); ++i) {
    if (is(c[i], first) && is(c[i + 1], second)) return true;
  }
  return false;
}

InstallChannel detect_install_channel(std::string_view canonical_path) {
  // The anchored layouts are tested first, so a Cellar path that also holds "uv/tools" still
  // counts as Brew.
  const auto c = path_components(json::to_valid_utf8(canonical_path));
  if (is_homebrew_install(c)) return InstallChannel::Brew;
  if (is_scoop_install(c)) return InstallChannel::Scoop;
  if (has_component_pair(c, "pipx", "venvs")) return InstallChannel::Pipx;
  if (has_component_pair(c, "uv", "tools")) return InstallChannel::Uv;
  return InstallChannel::Unknown;
}

std::string post_upgrade_path(std::string_view canonical_path, InstallChannel channel) {
  const std::string text = json::to_valid_utf8(canonical_path);
  const auto c = path_components(text);
  std::vector<std::string> parts;
  if (channel == InstallChannel::Brew) {
    const auto cellar = is_homebrew_install(c);
    if (!cellar) return std::string(canonical_path);
    // Keeps the components before "Cellar" and adds opt/brx/bin/brx. For example, opt, homebrew +
    // opt, brx, bin, brx rejoins as /opt/homebrew/opt/brx/bin/brx.
    parts.assign(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(*cellar));
    parts.insert(parts.end(), {"opt", "brx", "bin", "brx"});
  } else if (channel == InstallChannel::Scoop) {
    const auto scoop = is_scoop_install(c);
    if (!scoop) return std::string(canonical_path);
    // Keeps scoop/apps/brx (i + 3 components) and puts current/brx.exe in place of
    // <version>/brx.exe.
    parts.assign(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(*scoop + 3));
    parts.insert(parts.end(), {"current", "brx.exe"});
  } else {
    return std::string(canonical_path);
  }
  // A single backslash anywhere makes every separator a backslash. The root prefix is put back by
  // hand because the components dropped it. "//" is tested before "/" since both start with "/". A
  // drive such as "C:" stays a component and needs no prefix.
  const bool backslashes = text.find('\\') != std::string::npos;
  std::string joined = join(parts, backslashes ? '\\' : '/');
  if (text.starts_with("\\\\")) return "\\\\" + joined;
  if (text.starts_with("//")) return "//" + joined;
  if (text.starts_with("/")) return "/" + joined;
  return joined;
}

std::optional<std::string> scoop_running_refusal(std::string_view out, std::string_view err) {
  // "The following instances of "brx" are still running. Close them and try again." and
  // "Running process detected, skip updating.", whichever stream they arrive on.
  static constexpr std::string_view kSaid[] = {"are still running. Close them and try again.",
                                               "Running process detected, skip updating."};
  // Matches the phrase anywhere in a trimmed line, on either stream.
  return scoop_lines(out, err, [](std::string_view line) {
    return std::ranges::any_of(kSaid, [line](std::string_view said) { return line.find(said) != line.npos; });
  });
}

std::optional<std::string> scoop_error_lines(std::string_view out, std::string_view err) {
  // The prefix is case-sensitive and is tested after trimming, so indented ERROR lines count.
  return scoop_lines(out, err, [](std::string_view line) { return line.starts_with("ERROR "); });
}

std::string tail_excerpt(std::string_view output, std::size_t max_bytes) {
  const std::string valid = json::to_valid_utf8(output);
  const std::string_view trimmed = text::trim(valid);
  if (trimmed.size() <= max_bytes) return std::string(trimmed);
  std::size_t start = trimmed.size() - max_bytes;
  // Continuation bytes of valid UTF-8 are 10xxxxxx; skip to the next lead byte.
  while (start < trimmed.size() && (static_cast<unsigned char>(trimmed[start]) & 0xC0) == 0x80) ++start;
  return "\u2026" + std::string(trimmed.substr(start));
}

}  // namespace brx::update
