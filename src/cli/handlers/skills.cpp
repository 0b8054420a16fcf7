// brx skills: the skill books for agent harnesses. Nothing here talks to the
// platform, so no client is built.
#include "cli/handlers/handlers.hpp"
#include "cli/output.hpp"
#include "json/print.hpp"
#include "platform/stream.hpp"
#include "records/write.hpp"
#include "skills/books.hpp"
#include "skills/installer.hpp"
#include "skills/targets.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace brx::cli {
namespace {

using skills::SkillScope;
using skills::Target;

// The scope is parsed before the target is looked at, so a bad scope wins and
// "all" never triggers detection under it. `done` says what the reports' targets had
// changed, should their result not reach its reader.
template <class Op, class Done>
Status run_per_target(const std::string& target_text, const std::string& scope_text, bool pretty, Op op, Done done) {
  auto scope = skills::parse_skill_scope(scope_text);
  if (!scope) return std::unexpected(std::move(scope.error()));
  auto targets = skills::resolve_skill_targets(target_text, *scope);
  if (!targets) return std::unexpected(std::move(targets.error()));
  using Report = typename std::invoke_result_t<Op, Target, SkillScope>::value_type;
  std::vector<Report> reports;
  for (Target t : *targets) {
    auto r = op(t, *scope);
    if (!r) return std::unexpected(std::move(r.error()));
    reports.push_back(std::move(*r));
  }
  std::string changed = done(reports);
  // The shape follows how many targets were resolved, not how they were named.
  if (reports.size() == 1) return printed_change(records::print_json(reports.front(), pretty), std::move(changed));
  return printed_change(records::print_json(reports, pretty), std::move(changed));
}

// The roots of the reports that `changed` picks, one after another.
template <class Report, class Changed>
std::string roots(const std::vector<Report>& reports, Changed changed) {
  std::string out;
  for (const Report& r : reports) {
    if (!changed(r)) continue;
    if (!out.empty()) out += "、";
    out += r.root;
  }
  return out;
}

Status run(const cmd::skills::Install& c, bool pretty) {
  return run_per_target(c.target, c.scope, pretty, skills::install_skills,
                        [](const std::vector<skills::InstallReport>& reports) {
                          return "技能册已安装到 " + roots(reports, [](const auto&) { return true; });
                        });
}
Status run(const cmd::skills::Status& c, bool pretty) {
  return run_per_target(c.target, c.scope, pretty, skills::skills_status,
                        [](const std::vector<skills::InstallStatusReport>&) { return std::string(); });
}
Status run(const cmd::skills::Uninstall& c, bool pretty) {
  return run_per_target(c.target, c.scope, pretty, skills::uninstall_skills_for,
                        [](const std::vector<skills::UninstallReport>& reports) {
                          const std::string from = roots(reports, [](const skills::UninstallReport& r) {
                            return std::ranges::any_of(r.books, &skills::BookRemoval::removed);
                          });
                          return from.empty() ? from : "技能册已从 " + from + " 删除";
                        });
}

Status run(const cmd::skills::Permissions&, bool pretty) {
  json::Value ask = json::Value::array({
      "Bash(brx mine start:*)",
      "Bash(brx explore start:*)",
      "Bash(brx promote start:*)",
      "Bash(brx factor delete:*)",
      "Bash(brx experiment delete:*)",
      "Bash(brx factor-routes delete:*)",
      "Bash(brx problem delete:*)",
      "Bash(brx gift create:*)",
      "Bash(brx gift claim:*)",
      "Bash(brx strategy status:*)",
      "Bash(brx strategy register:*)",
      "Bash(brx portfolio create:*)",
  });
  json::Value doc = json::Value::object();
  doc["ask"] = std::move(ask);
  doc["note"] =
      "把 ask 规则贴进你的 harness 权限配置；brx 不会替你修改任何配置文件。注意 `brx strategy status:*` "
      "是前缀匹配，会一并拦下按底表可自主的 `--status 暂停`——前缀规则切不开三个状态值，宁可多问一次也不漏掉 "
      "实盘/废弃。同理 `brx factor-routes delete:*` 会一并拦下零修改的 `--dry-run` 预演，`brx experiment delete:*` "
      "会一并拦下 `delete-run`（那条本来就要问人）。";
  doc["rationale"] = "命中 HITL 底表（花钱 / 不可逆 / 对已有资产下处置）的写命令，在调用发生前需人确认。";
  doc["strongerOption"] =
      "这份规则按**命令字符串前缀**匹配，`cd x && brx ...`、绝对路径调用、`env brx ...` 都能让它落空——而这些是 "
      "agent 的日常写法，不是刻意规避。要真的兜住，设环境变量 `BRX_READ_ONLY=1`：闸在二进制内部，跟命令怎么拼写无关，"
      "所有写直接 exit 8 且请求不发出。代价是那台机器上你自己也写不了（要写就在另一个没设变量的终端里跑）。";
  return printed(json::print_json_value(doc, pretty));
}

// Printed raw for harnesses that cannot install skills: no JSON, no added newline.
Status run(const cmd::skills::Show& c, bool) {
  std::string text;
  if (!c.name || *c.name == "index" || *c.name == "common") {
    text = std::string(skills::common_section());
  } else if (const auto* book = skills::find_skill_book(*c.name)) {
    text = skills::render_skill_book(book->text);
  } else {
    std::string keys;
    for (const auto& b : skills::skill_books()) {
      if (!keys.empty()) keys += " | ";
      keys += b.key;
    }
    return args_error("未知技能册 " + *c.name + "；可选 index | " + keys);
  }
  return printed(platform::write_whole(stdout, text));
}

}  // namespace

Status run_skills_command(const SkillCmd& command, bool pretty) {
  return std::visit([&](const auto& c) { return run(c, pretty); }, command);
}

}  // namespace brx::cli
