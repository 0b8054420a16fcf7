/*
 * Walks the command tree depth first and collects one line for each rule a row breaks, each line
 * prefixed with the words leading to that command. Names are checked against everything already
 * taken on the path. The Inherited sets are passed by value, so sibling commands never see each
 * other's names. Each subcommand gets a copy with the parent's non-global long and short names
 * removed, while all ids stay taken. Problems are only collected, so one pass lists all of them.
 */
#include "cli/parser/check.hpp"

#include "cli/parser/values.hpp"

#include <set>

namespace brx::cli::parser {
namespace {

// Lowercase ASCII letters, digits and hyphens, but not at either end: "with-metrics" passes; "",
// "-x", "x-" and "Page" fail.
bool is_kebab(std::string_view s) {
  if (s.empty() || s.front() == '-' || s.back() == '-') return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

bool is_snake(std::string_view s) {
  if (s.empty() || s.front() == '_' || s.back() == '_') return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

struct Inherited {
  std::set<std::string> ids;
  std::set<std::string> longs;
  std::set<char> shorts;
};

void check_command(const Command& c, const std::string& path, Inherited names, std::vector<std::string>& out) {
  auto problem = [&](const std::string& what) { out.push_back(path + ": " + what); };
  if (c.about.empty()) problem("no about text");
  if (!c.takes_subcommand() && !c.subcommands.empty()) problem("a leaf with subcommands");

  // Positionals fill in row order, so no required positional may follow an optional one, and
  // nothing may follow a repeated one.
  bool optional_positional_seen = false;
  bool repeated_positional_seen = false;
  for (const Arg& a : c.args) {
    const std::string shown = a.positional ? '<' + value_name(a) + '>' : "--" + long_name(a);
    auto arg_problem = [&](const std::string& what) { problem(shown + ": " + what); };
    if (!is_snake(a.id)) arg_problem("id is not snake_case");
    // The insert fails when the id is already taken, whether by this command or by any ancestor on
    // the path.
    if (!names.ids.insert(std::string(a.id)).second) arg_problem("id used twice on one path");
    if (a.positional) {
      if (c.takes_subcommand()) arg_problem("a positional on a command with subcommands");
      if (a.global || a.short_name != '\0') arg_problem("a positional cannot be global or short");
      if (repeated_positional_seen) arg_problem("follows a repeated positional");
      if (a.count == Count::Required && optional_positional_seen) arg_problem("required after an optional positional");
      if (a.count != Count::Required) optional_positional_seen = true;
      if (a.count == Count::Repeated) repeated_positional_seen = true;
    } else {
      if (!is_kebab(long_name(a))) arg_problem("long name is not kebab-case");
      if (long_name(a) == "help") arg_problem("--help is the parser's");
      if (!names.longs.insert(long_name(a)).second) arg_problem("long name used twice on one path");
      if (a.short_name != '\0') {
        if (a.short_name == 'h') arg_problem("-h is the parser's");
        if (a.kind != Kind::Flag) arg_problem("only flags have a short name");
        if (!names.shorts.insert(a.short_name).second) arg_problem("short name used twice on one path");
      }
    }
    // A flag must be a non-positional Optional row without a default, because its absence already
    // means false.
    if (a.kind == Kind::Flag && (a.positional || a.count != Count::Optional || a.has_default)) {
      arg_problem("a flag is an optional option without default");
    }
    // Repeated is accepted only for Text, Path and Choice; a repeated U32, F64, U8 or Flag is
    // reported.
    if (a.count == Count::Repeated && a.kind != Kind::Text && a.kind != Kind::Path && a.kind != Kind::Choice) {
      arg_problem("only texts and paths can be repeated");
    }
    if (a.has_default) {
      if (a.count != Count::Optional) arg_problem("a default on a required or repeated argument");
      // The default goes through the same reader as a command-line value, so "0x1" on a U32 row is
      // reported with that reader's own reason.
      if (auto v = read_value(a, a.default_text); !v) arg_problem("default '" + std::string(a.default_text) + "' is refused: " + v.error());
    }
    // Checked both ways: a Choice with no words is reported, and so is a word list on any other
    // kind.
    if ((a.kind == Kind::Choice) != !a.choices.empty()) arg_problem("words belong to, and only to, a closed set");
  }

  std::set<std::string_view> words;
  for (const Command& sub : c.subcommands) {
    const std::string sub_path = path + " " + std::string(sub.word);
    if (!is_kebab(sub.word)) out.push_back(sub_path + ": word is not kebab-case");
    if (sub.word == "help") out.push_back(sub_path + ": `help` is the parser's");
    if (!words.insert(sub.word).second) out.push_back(sub_path + ": word used twice");
    // Only globals travel down as options; ids stay taken, since the values of
    // every command on the path share one set of ids.
    Inherited below = names;
    for (const Arg& a : c.args) {
      if (a.global) continue;
      if (!a.positional) below.longs.erase(long_name(a));
      if (a.short_name != '\0') below.shorts.erase(a.short_name);
    }
    check_command(sub, sub_path, below, out);
  }
}

}  // namespace

std::vector<std::string> check_tree(const Command& root) {
  std::vector<std::string> out;
  // The root's path is its own word, and it starts with empty name sets.
  check_command(root, std::string(root.word), {}, out);
  return out;
}

}  // namespace brx::cli::parser
