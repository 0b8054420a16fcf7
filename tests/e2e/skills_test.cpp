// brx skills through the built program: the shape of the output for one or many
// targets, the order of the argument checks, the refusal of directories it did not
// make, and the raw texts of `show`. No platform is involved.
#include "command_rows.hpp"
#include "json/value.hpp"
#include "support/files.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace brx::e2e;
namespace fs = std::filesystem;

// The user scope is reached through the profile, the project scope from the current folder.
std::string report_of(const std::string& target, const std::string& scope) {
  // Builds the opening of a report object and leaves it unclosed, so callers append members after
  // it. For example, report_of(x, "user") begins {"target":"x","scope":"user","root":" and
  // continues with the shown form of .x/skills under home, reached through the profile.
  return R"({"target":")" + target + R"(","scope":")" + scope + R"(","root":")" +
         shown_in_home("." + target + "/skills", scope == "user" ? Via::profile : Via::folder) + "\"";
}

// A book's folder in the user scope, as the program names it.
std::string user_book(const std::string& folder) { return shown_in_home(".claude/skills/" + folder, Via::profile); }

// Each row runs alone. With no target, install uses the default target in the user scope. With all
// in the user scope, only harnesses found as home folders count (a plain file does not), and one
// found harness prints a single object. With all in the project scope, status reports on all four
// as an array. The scope is checked before the target, and target names match case by case. A
// folder brx did not make stops install at its target.
TEST(SkillsCommands, Table) {
  // The error when all finds none of the four harness folders in home. status and uninstall both
  // give it.
  const std::string no_harness =
      "本机没发现任何受支持的 harness（找不到 ~/.claude、~/.codex、~/.openclaw、~/.hermes）；用 --target <名字> "
      "指定一个，或先装上对应 harness";
  // A text that none of the checked outputs may contain; the rows with out_lacks test for it.
  const std::string common = "<!-- COMMON -->";
  run_rows({
      {.name = "install defaults to claude in the user scope",
       .args = {"skills", "install"},
       .token = std::nullopt,
       .out = std::nullopt,
       .out_lacks = {common},
       .after =
           [](const BrxEnv& env, const RunResult&) {
             // The default install wrote one book's SKILL.md and, for another book, the
             // .brx-install.json marker that later commands read.
             EXPECT_TRUE(fs::exists(env.home() / ".claude/skills/brx-portfolio/SKILL.md"));
             EXPECT_TRUE(fs::exists(env.home() / ".claude/skills/brx-factor/.brx-install.json"));
           }},
      {.name = "status of all in the project scope is four reports",
       .args = {"skills", "status", "--target", "all", "--scope", "project"},
       .token = std::nullopt,
       .out = std::nullopt,
       .out_starts = "[{\"target\":\"claude\"",
       .out_has = {R"("target":"codex")", R"("target":"openclaw")", R"("target":"hermes")",
                   R"("needs_install":true}])"},
       .out_lacks = {common}},
      {.name = "all with one detected harness prints one object",
       .args = {"skills", "install", "--target", "all"},
       .setup = [](const BrxEnv& env) { fs::create_directories(env.home() / ".hermes"); },
       .token = std::nullopt,
       .out = std::nullopt,
       .out_starts = "{\"target\":\"hermes\",\"scope\":\"user\"",
       .out_lacks = {common}},
      {.name = "all with nothing detected",
       .args = {"skills", "status", "--target", "all"},
       .token = std::nullopt,
       .exit_code = 2,
       .err_line = args_line(no_harness)},
      {.name = "a file is not a harness",
       .args = {"skills", "uninstall", "--target", "all"},
       .files = {{".claude", "x"}},
       .token = std::nullopt,
       .exit_code = 2,
       .err_line = args_line(no_harness)},
      {.name = "the scope is judged before the target",
       .args = {"skills", "install", "--scope", "global", "--target", "nope"},
       .token = std::nullopt,
       .exit_code = 2,
       .err_line = args_line("未知 scope global；可选 user | project")},
      {.name = "unknown target repeats the text",
       .args = {"skills", "status", "--target", "ALL"},
       .token = std::nullopt,
       .exit_code = 2,
       .err_line = args_line("未知 target ALL；可选 claude | codex | openclaw | hermes | all")},
      {.name = "a foreign directory stops at its target",
       .args = {"skills", "install", "--target", "all", "--scope", "project"},
       .setup = [](const BrxEnv& env) { fs::create_directories(env.home() / ".codex/skills/brx-guide"); },
       .token = std::nullopt,
       .exit_code = 2,
       .err_line = args_line(shown_in_home(".codex/skills/brx-guide") +
                             " 已存在且不是 brx 装的（无 .brx-install.json），拒绝覆盖；"
                             "请先自行处理该目录"),
       .after =
           [](const BrxEnv& env, const RunResult&) {
             const auto& h = env.home();
             // The target before the refused one was installed in full before the refusal.
             EXPECT_TRUE(fs::exists(h / ".claude/skills/brx-guide/.brx-install.json"));
             // Not even the refused target's factor book exists, so its foreign folder is found
             // before anything of that target is written.
             EXPECT_FALSE(fs::exists(h / ".codex/skills/brx-factor"));
             // Targets after the refused one are never reached.
             EXPECT_FALSE(fs::exists(h / ".openclaw"));
             EXPECT_FALSE(fs::exists(h / ".hermes"));
           }},
      {.name = "uninstall of nothing skips every book",
       .args = {"skills", "uninstall"},
       .token = std::nullopt,
       .out = std::nullopt,
       .out_has = {R"("name":"factor")", R"("removed":false,"skipped":"absent"}]})"},
       .out_lacks = {common}},
      {.name = "show of an unknown book",
       .args = {"skills", "show", "Guide"},
       .token = std::nullopt,
       .exit_code = 2,
       .err_line = args_line("未知技能册 Guide；可选 index | factor | strategy | guide | portfolio")},
      {.name = "show of a book is its rendered text",
       .args = {"skills", "show", "guide", "--pretty"},
       .token = std::nullopt,
       .out = std::nullopt,
       .out_starts = "---\nname: brx-guide\n",
       .out_has = {"\n## 技能四册（装不了本套件的 harness：直读正文照做）\n"},
       .out_lacks = {common}},
  });
}

// One environment carries state through the rows in order. install writes four books. show renders
// its text from the program, not from the installed copy. A second install replaces a hand-edited
// file with exactly that text, status then reports every book current, and uninstall removes the
// books but not the skills root.
TEST(SkillsCommands, InstallStatusUninstallRoundTrip) {
  // The full install report: the report_of prefix, then the books in the order factor, strategy,
  // guide, portfolio with their paths, then the cli and contract versions written into the
  // markers.
  const std::string installed = report_of("claude", "user") + R"(,"installed":[{"name":"factor","path":")" +
                                user_book("brx-factor") + R"("},{"name":"strategy","path":")" +
                                user_book("brx-strategy") + R"("},{"name":"guide","path":")" +
                                user_book("brx-guide") + R"("},{"name":"portfolio","path":")" +
                                user_book("brx-portfolio") +
                                R"("}],"cli":"0.1.20","contract":"2.15"})" + "\n";
  std::string shown;  // the guide book as `skills show` prints it
  BrxEnv env;
  run_rows_on(
      env,
      {
          {.args = {"skills", "install"},
           .token = std::nullopt,
           .out = installed,
           .after =
               [](const BrxEnv& e, const RunResult&) {
                 // The installed strategy book has the web app address filled in from
                 // BRX_WEB_APP_URL followed by /app/strategy/, and no @BRX_WEB_APP_URL@
                 // placeholder survives.
                 const std::string strategy = brx::test::file_text(e.home() / ".claude/skills/brx-strategy/SKILL.md");
                 EXPECT_NE(strategy.find(std::string(BRX_WEB_APP_URL) + "/app/strategy/"), std::string::npos);
                 EXPECT_EQ(strategy.find("@BRX_WEB_APP_URL@"), std::string::npos);
               }},
          {.name = "show, with the installed guide edited by hand",
           .args = {"skills", "show", "guide"},
           .files = {{".claude/skills/brx-guide/SKILL.md", "edited"}},
           .token = std::nullopt,
           .out = std::nullopt,
           .out_starts = "---\nname: brx-guide\n",
           .after = [&shown](const BrxEnv&, const RunResult& r) { shown = r.out; }},
          {.name = "a second install overwrites",
           .args = {"skills", "install"},
           .token = std::nullopt,
           .out = installed,
           .after =
               [&shown](const BrxEnv& e, const RunResult&) {
                 // The hand edit made before the show row is gone, and the file now equals what
                 // show printed.
                 EXPECT_EQ(brx::test::file_text(e.home() / ".claude/skills/brx-guide/SKILL.md"), shown);
               }},
          {.args = {"skills", "status"},
           .token = std::nullopt,
           .out = std::nullopt,
           .out_has =
               {R"({"name":"factor","path":")" + user_book("brx-factor") +
                R"(","installed":true,"stale":false,"foreign":false,"installed_cli":"0.1.20","installed_contract":"2.15"})"},
           .after =
               [](const BrxEnv&, const RunResult& r) {
                 // The report ends with the versions and needs_install false, since every book is
                 // installed and none is stale.
                 EXPECT_TRUE(r.out.ends_with(R"("cli":"0.1.20","contract":"2.15","needs_install":false})"
                                             "\n"));
               }},
          {.args = {"skills", "uninstall"},
           .token = std::nullopt,
           .out = std::nullopt,
           .out_has = {R"("removed":true})"},
           .out_lacks = {"skipped"},
           .after =
               [](const BrxEnv& e, const RunResult&) {
                 EXPECT_FALSE(fs::exists(e.home() / ".claude/skills/brx-factor"));
                 EXPECT_TRUE(fs::exists(e.home() / ".claude/skills"));  // the root itself stays
               }},
      });
}

// Every command the table of the common section says to ask the person about first is
// stopped by one of the rules, which match the command line by its beginning.
void expect_rules_cover_every_ask_first_row(const std::string& common, const std::string& permissions) {
  // Parsed without exceptions. Bad text yields a discarded value, which is not an object, so the
  // assertion below fails and prints the text instead of throwing.
  const auto doc = nlohmann::json::parse(permissions, nullptr, false);
  // is_object is tested first, so operator[] is only used on an object.
  ASSERT_TRUE(doc.is_object() && doc["ask"].is_array()) << permissions;
  std::vector<std::string> prefixes;
  for (const auto& rule : doc["ask"]) {
    // Each rule must be a string; get throws otherwise, and the test fails.
    const std::string text = rule.get<std::string>();
    ASSERT_TRUE(text.starts_with("Bash(") && text.ends_with(":*)")) << text;
    // Strips the 5 characters of "Bash(" and the 3 of ":*)", e.g. "Bash(brx problem delete:*)"
    // gives "brx problem delete".
    prefixes.push_back(text.substr(5, text.size() - 8));
  }
  int rows = 0;
  std::istringstream lines(common);
  for (std::string line; std::getline(lines, line);) {
    // "| `command` | 先问人 | why |"; a row of another kind ("any delete with --force") names no command.
    if (!line.starts_with("| `") || line.find("| 先问人 |") == std::string::npos) continue;
    // Takes the text from index 3 up to the closing backtick and puts "brx " in front. A row
    // beginning "| `problem delete <code>`" gives "brx problem delete <code>", which the prefix
    // "brx problem delete" matches.
    const std::string command = "brx " + line.substr(3, line.find('`', 3) - 3);
    ++rows;
    EXPECT_TRUE(std::ranges::any_of(prefixes, [&](const std::string& p) { return command.starts_with(p); }))
        << command << " is matched by no rule";
  }
  // The permissions output lists twelve rules, so requiring at least 14 rows means some rules
  // cover several rows. A lower count means the row format was not found in the text.
  EXPECT_GE(rows, 14) << "the table was not found";
}

// show with no name, show index and show common print the same text, taken from the first row.
// permissions prints rules that cover every ask-first row of that text, and its pretty form is the
// same JSON as the compact one.
TEST(SkillsCommands, ShowAndPermissionsTexts) {
  std::string bare;     // the common section as `skills show` prints it
  std::string compact;  // the permissions document without --pretty
  const auto same_as_bare = [&bare](const BrxEnv&, const RunResult& r) { EXPECT_EQ(r.out, bare); };
  BrxEnv env;
  run_rows_on(
      env,
      {
          {.args = {"skills", "show"},
           .token = std::nullopt,
           .out = std::nullopt,
           .out_starts = "## 技能四册（装不了本套件的 harness：直读正文照做）\n",
           .after =
               [&bare](const BrxEnv&, const RunResult& r) {
                 // Exactly one trailing newline.
                 EXPECT_TRUE(r.out.ends_with("\n") && !r.out.ends_with("\n\n"));
                 bare = r.out;
               }},
          {.args = {"skills", "show", "index"}, .token = std::nullopt, .out = std::nullopt, .after = same_as_bare},
          {.args = {"skills", "show", "common"}, .token = std::nullopt, .out = std::nullopt, .after = same_as_bare},
          {.args = {"skills", "permissions"},
           .token = std::nullopt,
           .out = std::nullopt,
           .out_starts = R"J({"ask":["Bash(brx mine start:*)","Bash(brx explore start:*)","Bash(brx promote start:*)",)J"
                         R"J("Bash(brx factor delete:*)","Bash(brx experiment delete:*)",)J"
                         R"J("Bash(brx factor-routes delete:*)","Bash(brx problem delete:*)","Bash(brx gift create:*)",)J"
                         R"J("Bash(brx gift claim:*)","Bash(brx strategy status:*)","Bash(brx strategy register:*)",)J"
                         R"J("Bash(brx portfolio create:*)"],"note":"把 ask 规则贴进你的 harness 权限配置；)J",
           .out_has =
               {R"J(,"rationale":"命中 HITL 底表（花钱 / 不可逆 / 对已有资产下处置）的写命令，在调用发生前需人确认。","strongerOption":"这份规则按**命令字符串前缀**匹配，)J"},
           .after =
               [&compact, &bare](const BrxEnv&, const RunResult& r) {
                 // bare was set by the first row, so this check relies on the rows running in
                 // order. compact is kept for the pretty row that follows.
                 compact = r.out;
                 expect_rules_cover_every_ask_first_row(bare, r.out);
               }},
          {.args = {"skills", "permissions", "--pretty"},
           .token = std::nullopt,
           .out = std::nullopt,
           .out_starts = "{\n  \"ask\": [\n    \"Bash(brx mine start:*)\",\n",
           .after =
               [&compact](const BrxEnv&, const RunResult& r) {
                 // Compared as parsed values, so only the layout may differ between the two
                 // outputs.
                 EXPECT_EQ(brx::json::Value::parse(r.out), brx::json::Value::parse(compact));
               }},
      });
}

// Something else in the place of a marker (a named pipe, a link to an endless
// device) is no marker: every command that reads markers ends at once and treats
// the book as one brx did not install, and leaves the thing where it is.
TEST(SkillsCommands, AMarkerThatIsNoRegularFileIsNoMarker) {
  // Neither is a regular file. A reader of the pipe blocks while no writer opens it, and the link
  // yields endless zeros, so a command that read either one would not end.
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> kinds = {
      {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
  };
  const std::string book = user_book("brx-guide");
  // Each kind gets a fresh environment, so one marker's effects cannot reach the other.
  for (const auto& [kind, make] : kinds) {
    SCOPED_TRACE(kind);
    BrxEnv env;
    const fs::path marker = env.home() / ".claude/skills/brx-guide/.brx-install.json";
    // The book folder is made first, since neither mkfifo nor create_symlink creates parent
    // folders.
    fs::create_directories(marker.parent_path());
    make(marker);
    run_rows_on(
        env,
        {
            {.args = {"skills", "status"},
             .token = std::nullopt,
             .out = std::nullopt,
             .out_has = {R"({"name":"guide","path":")" + book +
                         R"(","installed":false,"stale":false,"foreign":true})"}},
            {.args = {"skills", "install"},
             .token = std::nullopt,
             .exit_code = 2,
             .err_line = args_line(book +
                                   " 已存在且不是 brx 装的（无 .brx-install.json），拒绝覆盖；请先自行处理该目录")},
            {.args = {"skills", "uninstall"},
             .token = std::nullopt,
             .out = std::nullopt,
             .out_has = {R"({"name":"guide","path":")" + book + R"(","removed":false,"skipped":"foreign"})"}},
            // The skills check of update reads the same markers; a book without one is never stale.
            {.args = {"update"},
             .token = std::nullopt,
             .out = std::nullopt,
             .out_has = {R"("skills":{"checked_targets":["claude"],"evaluated":true,"stale":[],)"}},
        });
    // The marker is still the pipe or link that was made, so none of the four commands removed or
    // replaced it.
    EXPECT_TRUE(fs::is_symlink(marker) || fs::is_fifo(marker));
  }
}

}  // namespace
