#include "update/update.hpp"

#include "error/error_report.hpp"
#include "input/caps.hpp"
#include "json/format.hpp"
#include "platform/output_text.hpp"
#include "platform/stream.hpp"
#include "platform/terminal.hpp"
#include "records/read.hpp"
#include "update/channel.hpp"
#include "util/text.hpp"

#include <chrono>
#include <cstdio>

namespace brx::update {

namespace {

constexpr std::string_view kSkipReason =
    "升级后无法确认磁盘上的新版本号（--version 自检失败），跳过技能新鲜度核对；重跑 `brx update` 或手动跑 `brx "
    "skills status` 确认";

json::Value unknown_channel_remediation() {
  return json::Value::object(
      {{"commands", json::Value::array({"brew install borealix/tap/brx", "scoop bucket add brx " + std::string(kScoopBucketUrl),
                                        "scoop install brx", "pipx install brx-quant-cli",
                                        "uv tool install brx-quant-cli"})},
       {"howTo",
        "本机没能从当前 brx 路径识别出受支持的 Homebrew、Scoop、uv tool 或 pipx 安装，跳过自更新。可用下面任一公开渠道重新"
        "安装："}});
}

std::string command_line(std::string_view program, const std::vector<std::string>& args) {
  std::string out(program);
  out += ' ';
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i != 0) out += ' ';
    out += args[i];
  }
  return out;
}

std::string command_line(const UpgradeCommand& command) { return command_line(command.program, command.args); }

std::string seconds_text(std::chrono::milliseconds limit) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
}

// How a package manager writes what is not UTF-8 of itself, on Windows: Scoop runs in
// Windows PowerShell, which writes in its console's code page; pipx in Python, which writes
// in the ANSI one; uv writes UTF-8, and so does brx itself.
platform::WriterText writer_text(InstallChannel channel) {
  switch (channel) {
    case InstallChannel::Scoop:
      return platform::WriterText::Console;
    case InstallChannel::Pipx:
      return platform::WriterText::Locale;
    case InstallChannel::Brew:
    case InstallChannel::Uv:
    case InstallChannel::Unknown:
      break;
  }
  return platform::WriterText::Utf8;
}

// The end of what a child wrote on one of its streams, as text.
std::string excerpt(const std::string& output, bool truncated, platform::WriterText writer, std::size_t max_bytes) {
  return tail_excerpt(platform::output_text(output, truncated, writer), max_bytes);
}

// What a package manager that failed said: the end of its standard error, or of its standard
// output when its standard error holds nothing, as some write their reasons there (Scoop's
// go to standard output once it is redirected).
std::string failure_excerpt(const platform::ProcessResult& ran, platform::WriterText writer) {
  std::string said = excerpt(ran.err, ran.err_truncated, writer, 2000);
  if (said.empty()) said = excerpt(ran.out, ran.out_truncated, writer, 2000);
  return said;
}

// A child we ended, past its deadline or stopped, in the words of the exit-code message,
// quoting what it said; none when it ended by itself.
std::optional<std::string> ended_by_us_text(const std::string& command_line, const UpdateDeps& deps,
                                            const platform::ProcessResult& ran, const std::string& said) {
  std::string why;
  if (ran.timed_out) {
    why = "超过 " + seconds_text(deps.limits.deadline) + " 秒仍未结束";
  } else if (ran.stopped_by) {
    why = "被信号 " + *ran.stopped_by + " 暂停";
  } else if (ran.stopped_member) {
    why = "启动的进程被暂停";
  } else {
    return std::nullopt;
  }
  const std::string ended =
      ran.did_not_end ? "强制终止后 " + seconds_text(deps.limits.kill_wait) + " 秒仍未退出" : std::string("已终止");
  return "`" + command_line + "` " + why + "，" + ended + "：" + said;
}

// The exit status of a child that ended by itself: its code, or the signal that ended it.
std::string status_text(const platform::ProcessResult& ran) {
  if (ran.exit_code) return std::to_string(*ran.exit_code);
  return ran.signal ? "被信号终止 " + *ran.signal : "被信号终止";
}

struct VersionPair {
  std::string cli;
  std::string contract;
};

// The upgraded program's own account of its version, or none when it gives no clear one.
std::optional<VersionPair> self_check(const UpdateDeps& deps, const std::string& program) {
  auto ran = deps.run_program(program, {"--version"}, deps.limits);
  // Output beyond what was kept is not one small version document.
  if (!ran || ran->timed_out || ran->out_truncated || ran->exit_code != 0) return std::nullopt;
  auto doc = records::parse_value(ran->out);
  if (!doc || !doc->is_object()) return std::nullopt;
  const auto cli = doc->find("cli");
  const auto contract = doc->find("contract");
  if (cli == doc->end() || contract == doc->end() || !cli->is_string() || !contract->is_string()) {
    return std::nullopt;
  }
  return VersionPair{cli->get<std::string>(), contract->get<std::string>()};
}

// How stale books get refreshed: by the upgraded program when the version moved,
// else by this program's own installer.
struct Reference {
  VersionPair versions;
  std::optional<std::string> new_program;
};

RefreshResult refresh_target(const UpdateDeps& deps, const Reference& ref, const std::string& target) {
  RefreshResult row{target, false, {}};
  if (ref.new_program) {
    const std::vector<std::string> args{"skills", "install", "--target", target};
    auto ran = deps.run_program(*ref.new_program, args, deps.limits);
    if (!ran) {
      row.detail = ran.error();
      return row;
    }
    std::string said = excerpt(ran->err, ran->err_truncated, platform::WriterText::Utf8, 500);
    if (auto ended = ended_by_us_text(command_line(*ref.new_program, args), deps, *ran, said)) {
      row.detail = std::move(*ended);
    } else if (ran->exit_code == 0) {
      row.ok = true;
      row.detail = excerpt(ran->out, ran->out_truncated, platform::WriterText::Utf8, 500);
    } else {
      row.detail = std::move(said);
    }
    return row;
  }
  auto installed = deps.skills.install(target);
  if (installed) {
    row.ok = true;
    row.detail = "installed " + std::to_string(installed->installed.size()) + " books";
  } else {
    row.detail = display_text(installed.error());
  }
  return row;
}

Status check_skills(const UpdateDeps& deps, const std::optional<Reference>& ref, SkillsCheck& check) {
  const std::vector<std::string> targets = deps.skills.detect_harnesses();
  check.checked_targets = targets;
  if (!ref) {
    check.evaluated = false;
    check.skip_reason = std::string(kSkipReason);
    return {};
  }
  for (const auto& target : targets) {
    auto status = deps.skills.status(target);
    if (!status) return std::unexpected(std::move(status.error()));
    for (const auto& book : status->books) {
      if (!book.installed_cli || !book.installed_contract) continue;
      if (*book.installed_cli == ref->versions.cli && *book.installed_contract == ref->versions.contract) continue;
      check.stale.push_back({target, book.name, book.path, *book.installed_cli, *book.installed_contract});
    }
  }
  check.evaluated = true;
  if (check.stale.empty() || !deps.interactive()) return {};

  const std::string question =
      std::to_string(check.stale.size()) + " 个技能副本落后于当前二进制版本，现在刷新吗？[y/N] ";
  const bool accepted = accepts_refresh(deps.ask(question));
  check.refresh_offered = true;
  check.refresh_accepted = accepted;
  if (!accepted) return {};

  std::vector<std::string> to_refresh;
  for (const auto& row : check.stale) {
    if (std::find(to_refresh.begin(), to_refresh.end(), row.target) == to_refresh.end()) {
      to_refresh.push_back(row.target);
    }
  }
  std::vector<RefreshResult> refreshed;
  for (const auto& target : to_refresh) refreshed.push_back(refresh_target(deps, *ref, target));
  check.refreshed = std::move(refreshed);
  return {};
}

}  // namespace

bool accepts_refresh(const std::optional<std::string>& answer) {
  if (!answer || !json::is_valid_utf8(*answer)) return false;
  const std::string word = text::ascii_lower(text::trim(*answer));
  return word == "y" || word == "yes";
}

Result<UpdateReport> run_update(const UpdateDeps& deps) {
  auto exe = deps.executable_path();
  if (!exe) return internal_error("无法定位当前可执行文件路径: " + exe.error());
  const InstallChannel channel = detect_install_channel(*exe);
  const std::string after_path = post_upgrade_path(*exe, channel);

  UpdateReport report;
  report.channel = std::string(channel_name(channel));
  report.cli = std::string(kCliVersion);
  const VersionPair own{std::string(kCliVersion), std::string(kContractVersion)};
  std::optional<Reference> ref;

  const auto command = upgrade_command(channel);
  if (!command) {
    report.attempted = false;
    report.updated = false;
    report.remediation = unknown_channel_remediation();
    ref = Reference{own, std::nullopt};
  } else {
    const std::string program(command->program);
    const auto upgrade_failed = [&](std::string message) {
      return fail(err::UpgradeFailed{report.channel, std::string(command->display), std::move(message)});
    };
    auto ran = deps.run_program(program, command->args, deps.limits);
    if (!ran) return upgrade_failed("无法执行 `" + command_line(*command) + "`：" + ran.error());
    const platform::WriterText writer = writer_text(channel);
    if (auto ended = ended_by_us_text(command_line(*command), deps, *ran, failure_excerpt(*ran, writer))) {
      return upgrade_failed(std::move(*ended));
    }
    std::optional<std::string> scoop_errors;
    if (channel == InstallChannel::Scoop) {
      const std::string out = platform::output_text(ran->out, ran->out_truncated, writer);
      const std::string err = platform::output_text(ran->err, ran->err_truncated, writer);
      if (auto said = scoop_running_refusal(out, err)) {
        return upgrade_failed('`' + command_line(*command) +
                              "` 没有更新：Scoop 不更新正在运行的 brx，而 `brx update` 本身就在运行；"
                              "请在终端里直接运行 `" + command_line(*command) + "`：" + tail_excerpt(*said, 2000));
      }
      scoop_errors = scoop_error_lines(out, err);
    }
    if (ran->exit_code != 0) {
      return upgrade_failed('`' + command_line(*command) + "` 退出码 " + status_text(*ran) + "：" +
                            failure_excerpt(*ran, writer));
    }
    report.attempted = true;
    const auto version = self_check(deps, after_path);
    const bool moved = version && (version->cli != own.cli || version->contract != own.contract);
    if (scoop_errors && !moved) {
      // Scoop that gave up on the app (no manifest for it, say) still exits with 0: neither
      // the same version after it nor none at all (no `current` left to ask) is an update.
      return upgrade_failed('`' + command_line(*command) + "` 没有更新：" + tail_excerpt(*scoop_errors, 2000));
    }
    if (version) {
      report.cli_after = version->cli;
      report.updated = moved;
      ref = moved ? Reference{*version, after_path} : Reference{own, std::nullopt};
    }
    // A failed self-check leaves updated null and skips the skills check.
  }
  if (auto checked = check_skills(deps, ref, report.skills); !checked) return std::unexpected(checked.error());
  return report;
}

UpdateDeps system_update_deps(UserSkills skills) {
  UpdateDeps deps;
  deps.executable_path = platform::current_executable_path;
  deps.run_program = platform::run_program;
  deps.skills = std::move(skills);
  deps.interactive = [] { return platform::stdin_is_terminal() && platform::stderr_is_terminal(); };
  deps.ask = [](const std::string& question) -> std::optional<std::string> {
    // Asked only where standard error is a terminal; the answer read decides either way.
    (void)platform::write_whole(stderr, question);
    // One line without its "\n"; none only when the input ended before any character.
    return platform::read_stdin_line(caps::kPromptAnswer);
  };
  return deps;
}

}  // namespace brx::update
