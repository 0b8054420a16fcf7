#pragma once
// Proves a skill book's Markdown against the program: every command it teaches goes
// through the real command tree and the driver's reading of a command line, every
// exit code and action it names is one the program gives, and its headings follow
// the book's outline. The books are written to these rules:
// - A command line is inline code, or a line of fenced code, whose text begins with
//   `brx ` (after optional `VAR=value ` assignments and pipe stages such as
//   `echo '…' |`). It must parse as written once each placeholder `<name>` (from a
//   fixed list) is filled with its sample value; quoting is the shell's (single and
//   double quotes). Allowed shell forms: a ` #` comment, `< file`, a here-document
//   `<<'EOF'` whose body lines follow it up to `EOF`. Refused: `&&`, `;`, `$(…)`,
//   backticks, backslashes, `>`; usage notation `[ ]`, `a|b`, `…`, `...`; a help
//   request other than `brx --help` or `brx <command> --help`.
// - Inline code whose first word is a top-level command names a command: its words
//   must walk the tree and each `--option` in it must exist on the command reached.
//   Inline code that is only options is checked against the last command named
//   earlier on the same line, else against the whole tree.
// - `exit N` names 0 or a code the program exits with; a code followed by an action
//   word must be that action's code; an action is never written before its code.
// - Headings of levels 1 to 3 (outside fenced code) are exactly the outline's.
// - A JSON example shows what one command prints, and names that command: a fenced
//   block opens with ```json followed by the command line (```json brx factor list);
//   an example in prose follows the command named earlier on its line. `…` stands for
//   values and members left out, a key alone (`{"code","name"}`) for a member whose
//   value is not shown. Every member shown must be one the command's record prints,
//   nested records included, in the order the record prints them; a member may be
//   left out only where `…` stands, also one the record prints only when it has a
//   value, which is marked with `?` after its key where it is shown
//   (`{"name","removed","skipped"?}`), no other. The platform's own values (and the
//   other members a record passes on as the platform sent them) are shown as `{…}`
//   or `…`, never with keys the platform may not send.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brx::skills::book_check {

// One thing wrong in a text: its line (1-based) and why, naming the command.
struct Finding {
  std::size_t line = 0;
  std::string message;
};

// The value a placeholder of a command line is read with; none for a name that is
// not in the list.
std::optional<std::string_view> sample_value(std::string_view placeholder);

// Command lines and the commands and options named in inline code.
std::vector<Finding> check_commands(std::string_view text);

// `exit N`, and codes paired with actions.
std::vector<Finding> check_exit_codes(std::string_view text);

struct Shape;

// What a command prints: a declared record (or a list of them), a document it builds
// in place from keys of its own (not checked), or a raw text (no JSON).
struct Printed {
  enum class Kind { Record, BuiltInPlace, Text };
  Kind kind = Kind::Record;
  const Shape* shape = nullptr;  // Record
  bool one_or_list = false;      // Record: one of them, or a list of them
};

// By the command's words after `brx` ("experiment list"; "" for the root's
// `--version`); none for a command the table does not know.
std::optional<Printed> printed_by(std::string_view command);

// The shape of every record some command prints, each once, for checks that must
// reach every printed record.
std::vector<const Shape*> printed_records();

// The JSON examples of a text against the records their commands print.
std::vector<Finding> check_examples(std::string_view text);

struct Heading {
  int level = 0;
  std::string text;
};

struct Outline {
  std::vector<std::string> front_matter;  // its four lines; empty for the common section
  std::vector<Heading> headings;          // every heading of levels 1 to 3, in order
};

// Front matter, the placeholder line (books only), headings and the final newline.
std::vector<Finding> check_outline(std::string_view text, const Outline& outline);

}  // namespace brx::skills::book_check
