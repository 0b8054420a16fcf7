/*
 * Installs, inspects and removes the skill books under one harness's skills directory, book by
 * book in the order skill_books gives. A book directory counts as the program's own only when
 * read_install_marker parses the marker inside it. Install writes the rendered SKILL.md and then a
 * marker naming the running CLI and contract versions, which status later compares.
 * install_skills_for and skills_status_for repeat one operation per target through
 * for_each_target.
 */
#include "skills/installer.hpp"

#include "input/caps.hpp"
#include "json/format.hpp"
#include "platform/dirs.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "records/read.hpp"
#include "records/write.hpp"
#include "skills/books.hpp"

namespace brx::skills {

// Reading is capped at caps::kInstallMarker bytes and does not follow a link. Any read or parse
// failure gives nullopt, so an unreadable marker counts the same as a missing one.
std::optional<Marker> read_install_marker(const std::filesystem::path& book_dir) {
  // Anyone may have put something else in the marker's place: a pipe or a link to a
  // device must read as no marker at once, neither hang nor fill memory.
  auto bytes = platform::read_file(book_dir / kMarkerFile, caps::kInstallMarker,
                                   {.follow_links = false, .regular_only = true});
  if (!bytes) return std::nullopt;
  auto marker = records::read_text<Marker>(*bytes);
  if (!marker) return std::nullopt;
  return std::move(*marker);
}

std::string display_path(const std::filesystem::path& path) { return json::to_valid_utf8(platform::path_text(path)); }

Result<InstallReport> install_skills(Target target, SkillScope scope) {
  auto root = skills_dir(target, scope);
  if (!root) return std::unexpected(std::move(root.error()));
  // Every book is checked before anything is written, so a refusal leaves the target untouched.
  for (const auto& book : skill_books()) {
    const auto dir = *root / book.dir;
    // A missing directory passes, because it is created below. An existing one with a valid marker
    // is overwritten, whatever versions its marker names.
    if (platform::path_exists(dir) && !read_install_marker(dir)) {
      return args_error(display_path(dir) + " 已存在且不是 brx 装的（无 " + std::string(kMarkerFile) +
                        "），拒绝覆盖；请先自行处理该目录");
    }
  }
  InstallReport report{std::string(as_str(target)), std::string(as_str(scope)), display_path(*root), {},
                       std::string(kCliVersion), std::string(kContractVersion)};
  // A failure at a later book returns only the error, and the books written before it stay on
  // disk.
  for (const auto& book : skill_books()) {
    const auto dir = *root / book.dir;
    if (auto r = platform::create_dirs(dir); !r) return internal_error("创建技能目录失败: " + r.error());
    if (auto r = platform::replace_file(dir / kBookFile, render_skill_book(book.text)); !r) {
      return internal_error("写入 SKILL.md 失败: " + r.error().message);
    }
    // The marker is written after SKILL.md, so a directory gets its marker only once its book has
    // been written.
    const std::string marker =
        records::to_json_text(Marker{std::string(kCliVersion), std::string(kContractVersion), std::string(book.key)});
    if (auto r = platform::replace_file(dir / kMarkerFile, marker); !r) {
      return internal_error("写入安装标记失败: " + r.error().message);
    }
    report.installed.push_back(InstalledBook{std::string(book.key), display_path(dir)});
  }
  return report;
}

Result<InstallStatusReport> skills_status(Target target, SkillScope scope) {
  auto root = skills_dir(target, scope);
  if (!root) return std::unexpected(std::move(root.error()));
  InstallStatusReport report{std::string(as_str(target)), std::string(as_str(scope)), display_path(*root), {},
                             std::string(kCliVersion), std::string(kContractVersion), false};
  for (const auto& book : skill_books()) {
    const auto dir = *root / book.dir;
    BookStatus row{std::string(book.key), display_path(dir), false, false, false, std::nullopt, std::nullopt};
    if (auto marker = read_install_marker(dir)) {
      // Both versions must match exactly. A marker with the same cli but another contract gives
      // installed false, stale true and needs_install true.
      const bool current = marker->cli == kCliVersion && marker->contract == kContractVersion;
      row.installed = current;
      row.stale = !current;
      row.installed_cli = std::move(marker->cli);
      row.installed_contract = std::move(marker->contract);
      if (!current) report.needs_install = true;
    } else {
      // Without a marker the row is foreign only if the directory exists. Either way the target
      // needs an install.
      row.foreign = platform::path_exists(dir);
      report.needs_install = true;
    }
    report.books.push_back(std::move(row));
  }
  return report;
}

Result<UninstallReport> uninstall_skills_for(Target target, SkillScope scope) {
  auto root = skills_dir(target, scope);
  if (!root) return std::unexpected(std::move(root.error()));
  UninstallReport report{std::string(as_str(target)), std::string(as_str(scope)), display_path(*root), {}};
  for (const auto& book : skill_books()) {
    const auto dir = *root / book.dir;
    BookRemoval row{std::string(book.key), display_path(dir), false, std::nullopt};
    // A directory is removed only when it holds a valid marker; absent and foreign ones are
    // reported as skipped. A removal failure returns at once, and the removals already done stay
    // done.
    if (!platform::path_exists(dir)) {
      row.skipped = "absent";
    } else if (!read_install_marker(dir)) {
      row.skipped = "foreign";
    } else {
      if (auto r = platform::remove_tree(dir); !r) return internal_error("删除技能目录失败: " + r.error());
      row.removed = true;
    }
    report.books.push_back(std::move(row));
  }
  return report;
}

namespace {

// Runs op for each target in order and collects the reports. The first error is returned, and the
// reports gathered so far are dropped.
template <class R, class F>
Result<std::vector<R>> for_each_target(const std::vector<Target>& targets, SkillScope scope, F op) {
  std::vector<R> out;
  for (Target t : targets) {
    auto r = op(t, scope);
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace

Result<std::vector<InstallReport>> install_skills_for(const std::vector<Target>& targets, SkillScope scope) {
  return for_each_target<InstallReport>(targets, scope, install_skills);
}

Result<std::vector<InstallStatusReport>> skills_status_for(const std::vector<Target>& targets, SkillScope scope) {
  return for_each_target<InstallStatusReport>(targets, scope, skills_status);
}

}  // namespace brx::skills
