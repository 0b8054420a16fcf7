// The book checker itself: what it lets through and what it catches. A checker that
// misses a fault would let a wrong book through CI, so every rule has its failing case.
#include "unit/skills/book_check.hpp"
#include "cli/commands/root.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace brx::skills::book_check;

// A row of a checker's table: the text handed to one checker, and a piece of message text. An
// empty piece means the text must draw no finding; otherwise at least one finding must contain it,
// and other findings on the same text are tolerated.
struct Case {
  std::string text;
  std::string finding;  // a piece of the one finding expected; empty: none expected
};

// Joins findings one per line as "line: message", for failure output only, so a failing case shows
// all the checker said; {5, "x"} becomes "5: x\n".
std::string all(const std::vector<Finding>& findings) {
  std::string out;
  for (const auto& f : findings) out += std::to_string(f.line) + ": " + f.message + "\n";
  return out;
}

// The checker is taken as a std::function of the text alone, so check_commands, check_exit_codes,
// check_examples and a lambda that binds an Outline all run through the same loop.
void run(const std::vector<Case>& cases, const std::function<std::vector<Finding>(std::string_view)>& check) {
  for (const auto& c : cases) {
    // All cases of a table share one TEST, so the case text is attached to every failure raised in
    // this iteration to tell them apart.
    SCOPED_TRACE(c.text);
    const auto findings = check(c.text);
    if (c.finding.empty()) {
      EXPECT_TRUE(findings.empty()) << all(findings);
      continue;
    }
    // A fatal assertion returns from run itself, so once a case that should fail draws no finding,
    // the remaining cases of that table are not run.
    ASSERT_FALSE(findings.empty()) << "expected: " << c.finding;
    bool seen = false;
    // A substring match against each message: a piece such as "required argument" matches however
    // the parser words the rest of its error.
    for (const auto& f : findings) seen = seen || f.message.find(c.finding) != std::string::npos;
    EXPECT_TRUE(seen) << "expected: " << c.finding << "\ngot:\n" << all(findings);
  }
}

// Each of these must pass: placeholders filled with their samples, a leading VAR=value, a pipe
// stage, a ` #` comment, `< file`, and a here-document whose body line `brx --no-such` is never
// parsed. Lines that do not begin with `brx ` are not command lines at all: a JSON hint, `brx:`, a
// bare `brx` or `brx-guide`.
TEST(BookCheck, CommandLinesThatParse) {
  run({
          {"`brx factor list --page-size 20`", ""},
          {"```bash\nbrx factor get <factor_name>\n```\n", ""},
          {"```bash\necho '<你的 API key>' | brx auth add personal --allow-write\n```\n", ""},
          {"```\ncat body.json | brx route create\n```\n", ""},
          {"`BRX_READ_ONLY=1 brx markets`", ""},
          {"```\nbrx auth status   # active / account / writePolicy\n```\n", ""},
          {"```\nbrx route create < body.json\n```\n", ""},
          {"```\nbrx route create <<'EOF'\nbrx --no-such is body text\nEOF\nbrx markets\n```\n", ""},
          {"`brx factor delete <factor_name> --reason \"<reason>\"`", ""},
          {"`brx calendar <exchange> --start <date>`", ""},
          {"`brx skills install --target <target>`", ""},
          {"`brx --help`、`brx strategy list --help`、`brx --version`", ""},
          {"```\n{\"hint\": \"brx --no-such\"}\nbrx: not a command line either\n```\n", ""},
          {"`brx`、`brx-guide`、`factor_name`、`skills.stale`", ""},
      },
      check_commands);
}

// Parser errors pass through in the message. The latest-positions case shows that placeholders are
// filled before parsing: `<code>` is read as its sample S0001, so the error names S0001 rather
// than the placeholder. The last three cases cover text left open: a here-document, a fence and an
// inline span.
TEST(BookCheck, CommandLinesThatFail) {
  run({
          {"`brx factor list --no-such`", "does not parse: error: unexpected argument '--no-such' found"},
          {"`brx strategy latest-positions <code> --weight-type ts`", "unexpected argument 'S0001' found"},
          {"`brx factor list --page-size lots`", "invalid value 'lots'"},
          {"`brx strategy status <code>`", "required argument"},
          {"`brx strategy latest-positions --weight-type ts|cs`", "no `a|b` alternatives"},
          {"`brx strategy latest-positions --weight-type 'ts|cs'`", "no `a|b` alternatives"},
          {"`brx skills install [--target all]`", "usage notation `[`"},
          {"`brx mine poll <fcRunId>…`", "usage notation `…`"},
          {"`brx factor delete <factor_name> --reason \"...\"`", "usage notation `...`"},
          {"`brx factor get <factor>`", "unknown placeholder `<factor>`"},
          {"`brx strategy status <code> --status <实盘|暂停|废弃>`", "lists alternatives: write one value"},
          {"```\ncd x && brx factor list\n```\n", "`&&` is not allowed"},
          {"```\nbrx factor list; brx factor summary\n```\n", "`;` is not allowed"},
          {"```\nbrx factor list > out.json\n```\n", "`>` is not allowed"},
          {"```\nbrx factor get $(cat name)\n```\n", "no expansions"},
          {"```\nbrx factor get \"$NAME\"\n```\n", "inside double quotes is not allowed"},
          {"```\nbrx factor list \\\n  --page 2\n```\n", "backslash"},
          {"```\nbrx factor get 'x\n```\n", "unclosed single quote"},
          {"`brx factor list -h`", "asks for help"},
          {"`brx help factor`", "asks for help"},
          {"`brx strategy nosuch --help`", "unrecognized subcommand 'nosuch'"},
          {"`brx --pretty`", "names no command"},
          {"`BRX_READ_ONLY=1 brx factor list --bad`", "unexpected argument '--bad'"},
          {"```\necho '{}' | brx route create --bad\n```\n", "unexpected argument '--bad'"},
          {"```\nbrx factor list --bad | jq .items\n```\n", "unexpected argument '--bad'"},
          {"```\nbrx route create <<'EOF'\n{}\n```\n", "here-document `EOF` is not closed"},
          {"```bash\nbrx factor list\n", "fenced code is not closed"},
          {"跑 `brx factor list 看看", "does not close on this line"},
      },
      check_commands);
}

// Inline code without `brx` is walked through the tree. Options alone are held against the last
// command named earlier on the line, else against every command. In the second failing case with
// two commands, `--size` is held only against `factor list`, the last one named, and not against
// `brx mine runs` before it.
TEST(BookCheck, CommandsAndOptionsNamedInProse) {
  run({
          {"`strategy status <code> --status <实盘|暂停|废弃>`", ""},
          {"`mining runs [--route <routeCode>]`、`gift`、`factor-routes delete <code> --dry-run`", ""},
          {"`factor list` 的 `--page-size`、`--include-deleted`", ""},
          {"`brx mine runs` 用 `--size`", ""},
          {"`--pretty`、`--page-size 20`", ""},
          {"`strategy latest --weight-type ts`", "`latest` is no subcommand of `brx strategy`"},
          {"`factor list --size 5`", "`--size` is no option of `brx factor list`"},
          {"`factor list` 用 `--size`", "`--size` is no option of `brx factor list`, the last command named on this line"},
          {"`brx mine runs` 与 `factor list` 都用 `--size`", "the last command named on this line"},
          {"`--no-such`", "is an option of no command"},
      },
      check_commands);
}

TEST(BookCheck, FindingsNameTheirLine) {
  const auto findings = check_commands("# t\n\n```bash\nbrx factor summary\nbrx factor list --no-such\n```\n");
  ASSERT_EQ(findings.size(), 1u) << all(findings);
  EXPECT_EQ(findings[0].line, 5u);
  EXPECT_EQ(findings[0].message,
            "`brx factor list --no-such`: does not parse: error: unexpected argument '--no-such' found");
}

// The passing rows list each action beside its code (2 fix_params through 8 not_permitted), and
// exit 0 alone stands for success. A code placed right before an action word must be that action's
// code, and an action written before its code is refused. A misspelt action is named as no action
// at all.
TEST(BookCheck, ExitCodesAndActions) {
  run({
          {"成功 exit 0；参数错 exit 2 fix_params；exit 7 check_existing 先核实", ""},
          {"2 fix_params、3 fix_auth、4 give_up、5 retry_later、6 internal、7 check_existing、8 not_permitted", ""},
          {"code 40909 是 retry_later；exit 5、code 42201 时稍后再读", ""},
          {"exit 1 表示失败", "`exit 1`: the program exits with 0 or 2 to 8 only"},
          {"```\nexit 9\n```\n", "`exit 9`"},
          {"exit 2 retry_later", "`2 retry_later`: the program exits with 5 for retry_later"},
          {"3 fix_params", "exits with 2 for fix_params"},
          {"以 fix_params（exit 2）结束", "write the exit code first"},
          {"exit 2 fix_param", "`fix_param` is no action"},
      },
      check_exit_codes);
}

// Passing forms: `…` for members and values left out, keys without values, `?` after a member
// printed only when it has a value, and `{…}` for the platform's own values. A ```text block and a
// here-document body are not held as examples. `brx auth status` passes with any keys at all.
TEST(BookCheck, JsonExamplesThatHold) {
  run({
          {"```json brx factor delete\n{\"factor_name\":\"f1\",\"is_deleted\":true}\n```\n", ""},
          {"```json brx factor summary\n{\"total_routes\":3,…,\n \"route_distribution\":[{\"route_code\":\"R1\",…,\"top_factors\":[{\"factor_name\":\"f\",…}]}],…}\n```\n", ""},
          {"`brx experiment strategies <experiment_id>` 回 {\"items\":[{\"code\":\"C1\",…,\"metrics\":{…},…,\"verdict\":…,…}],\"total\":N}", ""},
          {"`factor-routes list` 回 {\"items\":[{\"code\",\"name\",…}],\"total\"}", ""},
          {"`route adopted`：`[{\"routeCode\":\"…\",\"name\":\"…\"}]`", ""},
          {"`experiment review-matrix` 回 {\"items\":[{\"edt\":\"d\",…,\"strategy\":\"C1\",…}],\"segments\":[\"IS\"]}", ""},
          {"`strategy metrics` 回 {…}；`strategy trades` 回 {\"items\":[{…}]}", ""},
          {"`skills status` 回 [{\"target\":\"claude\",…,\"books\":[{\"name\":\"factor\",…}],…}]", ""},
          {"`skills uninstall` 回 {\"target\",\"scope\",\"root\",\"books\":[{\"name\",\"path\",\"removed\",\"skipped\"?}]}", ""},
          {"`mine start` 回 {\"fcRunId\":\"…\",\"status\":\"…\",\"routeCode\"?:\"…\"}，`mine poll` 回 [{\"fcRunId\",\"status\",…,\"ok\"?:true,…}]", ""},
          {"`factor list` 回 {\"items\":[],\"total\":0,…}；{…,\"sampled\":3}", ""},
          {"`brx auth status` 回 {\"anything\":1}", ""},
          {"```text\n{\"error\":{\"kind\":\"args\"}}\n```\n", ""},
          {"```bash\nbrx route create <<'EOF'\n{\"name\": \"x\"}\nEOF\n```\n", ""},
      },
      check_examples);
}

// Messages name the record type the member was checked against, nested records included. Order is
// checked both ways, and members missing from the end or the start are listed by name. A member
// printed only when it has a value must carry `?` or stand behind `…`, and `?` on an
// always-printed member is refused too.
TEST(BookCheck, JsonExamplesThatFail) {
  run({
          {"```json brx factor delete\n{\"factor_name\":\"f1\",\"is_removed\":true}\n```\n",
           "JSON example of `brx factor delete`: `is_removed` is no member of `FactorSoftDeleted`"},
          {"```json brx factor summary\n{\"route_distribution\":[{\"top_factors\":[{\"best\":1}]}]}\n```\n",
           "`best` is no member of `FactorRouteTopFactor`"},
          {"`experiment strategies` 回 {\"items\":[{\"metrics\":{\"sharpe\":1.2}}]}",
           "`metrics` in `ExperimentStrategyItem` is the platform's own value: show it as `{…}`"},
          {"`strategy definition` 回 {\"strategy\":{…}}", "the document is the platform's own value"},
          {"`experiment review-matrix` 回 {\"items\":[{\"strategy\":\"C\",\"sharpe\":1}]}",
           "`sharpe` is no member of `ReviewMatrixItem`; its other members are the platform's own"},
          {"`strategy list` 回 {\"status_counts\":{\"实盘\":4}}", "`status_counts` in `StrategyList` is the platform's own value"},
          {"`strategy get` 回 {\"recent_update\":{\"heartbeat\":1}}", "`heartbeat` is no member of `StrategyRecentUpdate`"},
          {"`factor list` 回 {\"items\":{…}}", "`items` in `FactorList` is a list, shown as an object"},
          {"`mine poll` 回 {\"fcRunId\":\"x\"}", "the document is a list, shown as an object"},
          {"成功回 {\"code\":\"S0001\",\"status\":\"暂停\"}", "name the command whose output it shows"},
          {"```json\n{\"total\":0}\n```\n", "name it after the language"},
          {"```json brx strategy\n{}\n```\n", "that is a group, not a command"},
          {"```json brx skills show\n{}\n```\n", "prints a text, not JSON"},
          {"```json brx experimnt list\n{\"totl\":1}\n```\n", "`brx experimnt list` after ```json is not a command of the tree"},
          {"`problem meta` 的段 {\"name\":段名}", "does not read: expected a value"},
          {"```json brx whoami\n{\"user_id\":\"1\"}\n{}\n```\n", "holds one document"},
          {"`factor list` 回 {\"total\":0,\"items\":[],…}",
           "`items` in `FactorList` is shown after `total`, but the record prints it before"},
          {"`factor list` 回 {\"items\":[],\"total\":0}", "`FactorList` prints `page`, `page_size`, `sampled` after `total`"},
          {"`factor list` 回 {\"items\":[],\"sampled\":0}", "`FactorList` prints `total`, `page`, `page_size` before `sampled`"},
          {"`factor list` 回 {\"sampled\":0}", "`FactorList` prints `items`, `total`, `page`, `page_size` before `sampled`"},
          {"```json brx whoami\n{}\n```\n", "`WhoAmI` prints `user_id` where none of its members is shown"},
          {"`skills uninstall` 回 {\"target\",\"scope\",\"root\",\"books\":[{\"name\",\"path\",\"removed\",\"skipped\"}]}",
           "`skipped` in `BookRemoval` is printed only when it has a value: mark it `\"skipped\"?`"},
          {"`skills uninstall` 回 {\"target\",\"scope\",\"root\"?,\"books\":[…]}", "`root` in `UninstallReport` is always printed: drop the `?`"},
          // A member printed only when it has a value is left out behind `…` too, or an
          // example reads as all the command can print.
          {"`mine start` 回 {\"fcRunId\":\"…\",\"status\":\"…\"}", "`TriggerAck` prints `routeCode`? after `status`"},
          {"`mine poll` 回 [{\"fcRunId\",\"status\",\"ok\"?:true,…}]",
           "`RunProgress` prints `problemCode`?, `routeCode`?, `statusText`?, `done`? before `ok`"},
          {"```json brx problem meta\n{\"dataset_options\":[],…}\n```\n", "`ProblemMeta` prints `code_gen`? before `dataset_options`"},
      },
      check_examples);
  // The finding's line is that of the offending member, not of the fence. Counting "t" as 1, the
  // blank as 2, the fence as 3 and the `factor_name` line as 4, `note` inside `tags` stands on 5.
  const auto findings = check_examples("t\n\n```json brx factor get\n{\"factor_name\":\"f\",…,\n \"tags\":[{\"tag\":\"t\",\"note\":1,…}],…}\n```\n");
  ASSERT_EQ(findings.size(), 1u) << all(findings);
  EXPECT_EQ(findings[0].line, 5u) << "the line of the member shown";
}

// Every command the program has is in the table of what commands print, so that an
// example of a new command is held against its record too.
void each_command(const brx::cli::parser::Command& c, const std::string& words) {
  // Leaf commands, those taking no subcommand, must each have an entry in the table of what
  // commands print. Groups are only walked through.
  if (!c.takes_subcommand()) {
    EXPECT_TRUE(printed_by(words).has_value()) << "brx " << words << ": not in the table of printed records";
    return;
  }
  for (const auto& sub : c.subcommands) {
    // Words are joined by single spaces with no leading space for top-level commands, so keys come
    // out as "factor", then "factor list", matching the form printed_by expects.
    each_command(sub, words.empty() ? std::string(sub.word) : words + " " + std::string(sub.word));
  }
}

// The walk starts at the root with no words. The root takes subcommands and is never a leaf, so
// its own `--version` entry under "" is checked by hand. A group such as "strategy" must have no
// entry.
TEST(BookCheck, EveryCommandHasWhatItPrints) {
  each_command(brx::cli::cli_command(), "");
  EXPECT_TRUE(printed_by("").has_value()) << "`brx --version`";
  EXPECT_FALSE(printed_by("strategy").has_value());
}

// A book outline: four front-matter lines and headings of levels 1 to 3. In `good`, `#### inner`
// is level 4 and is not held against the outline, and `#`-lines inside fenced code are no
// headings. The placeholder comment must stand exactly once, on a line of its own, before the
// first level-2 heading. A line followed by `---` reads as a level-2 heading.
TEST(BookCheck, Outline) {
  const Outline book{{"---", "name: brx-x", "description: d", "---"}, {{1, "T"}, {2, "A"}, {3, "B"}}};
  const std::string head = "---\nname: brx-x\ndescription: d\n---\n\n# T\n\nintro\n\n";
  const std::string good = head + "<!-- COMMON -->\n\n## A\n\n### B\n\n#### inner\n\n```bash\n# a comment\n## not a heading\n```\n";
  const auto check = [&](std::string_view text) { return check_outline(text, book); };
  run({
          {good, ""},
          {good + "\n## C\n", "heading `## C` is not in the outline"},
          {head + "<!-- COMMON -->\n\n## A2\n\n### B\n", "heading `## A2` where the outline has `## A`"},
          {head + "<!-- COMMON -->\n\n## A\n", "missing heading `### B`"},
          {head + "<!-- COMMON -->\n<!-- COMMON -->\n\n## A\n\n### B\n", "must stand exactly once, found 2"},
          {head + "## A\n\n<!-- COMMON -->\n\n### B\n", "before the first level-2 heading"},
          {head + "<!-- COMMON -->\n\n## A\n\n### B", "must end with a newline"},
          {"---\nname: brx-x\ndescription: d\nversion: 2\n---\n\n# T\n", "front matter line 4 must read `---`"},
          {good + "\nA paragraph\n---\n", "heading `## A paragraph` is not in the outline"},
          {good + "\nsee <!-- COMMON --> here\n", "may only stand on a line of its own"},
      },
      check);
  // The common section has no front matter and no placeholder line, so a text with the placeholder
  // draws a finding against it.
  const Outline common{{}, {{2, "A"}}};
  EXPECT_TRUE(check_outline("## A\n\ntext\n", common).empty());
  EXPECT_FALSE(check_outline("## A\n<!-- COMMON -->\n", common).empty());
}

}  // namespace
