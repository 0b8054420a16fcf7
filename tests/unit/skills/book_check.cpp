/*
 * Checks Markdown books that teach the brx command line, and reports each fault as a Finding with
 * a line number and a message. scan first sorts lines into front matter, prose, fence lines, code
 * and here-document bodies. check_commands lexes brx command lines in code and in inline spans,
 * walks them through the CLI command tree and reads them with the program's own command-line
 * reader. check_exit_codes holds `exit N action` phrases against the exit code of each
 * ErrorAction. check_outline compares headings with an Outline, and check_examples parses loosely
 * written JSON examples and holds them against the shape the named command prints.
 */
#include "unit/skills/book_check.hpp"

#include "cli/commands/root.hpp"
#include "cli/driver.hpp"
#include "cli/parser/parse.hpp"
#include "error/error_report.hpp"
#include "skills/books.hpp"
#include "unit/skills/record_shape.hpp"

#include <algorithm>
#include <cctype>
#include <array>
#include <functional>
#include <regex>
#include <utility>
#include <variant>

namespace brx::skills::book_check {
namespace {

using cli::parser::Command;

// Sample values that sample_value puts in place of `<name>` placeholders, so that a line with
// placeholders reads as a concrete command. Names match exactly and the first match wins; a name
// not listed is reported as an unknown placeholder.
constexpr std::pair<std::string_view, std::string_view> kPlaceholders[] = {
    {"code", "S0001"},
    {"strategy_code", "S0002"},
    {"factor_name", "alpha_mom_20"},
    {"run_id", "0123456789abcdef0123456789abcdef"},
    {"fcRunId", "fedcba9876543210fedcba9876543210"},
    {"routeCode", "RT0001"},
    {"problemCode", "FTS0001"},
    {"experiment_id", "EXP0001"},
    {"id", "EXP0002"},  // as the program's own verifyWith of `experiment delete` writes it
    {"promotion_id", "PRM0001"},
    {"gift_code", "GC12345678"},
    {"portfolio_code", "P0001"},
    {"kline_key", "KL0001"},
    {"tag", "momentum"},
    {"name", "personal"},
    {"account", "acme"},
    {"exchange", "SSE"},
    {"keyword", "600000"},
    {"file", "strategy.json"},
    {"reason", "not-robust"},
    {"year", "2024"},
    {"date", "2024-01-02"},
    {"target", "codex"},
};

// Only space and tab count as blanks; trim drops a trailing carriage return on its own, and lines
// from split_lines hold no newline.
bool is_blank(char c) { return c == ' ' || c == '\t'; }
// ASCII only, with no locale, so bytes of multi-byte characters are never word characters.
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A trailing \r is stripped too, so a CRLF line compares equal to its LF form; a leading \r is
// kept.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Views into text, which must outlive them. A final newline yields no empty last line: "a\n" gives
// one line, "a\n\nb" gives three and "" gives none.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// Words between runs of blanks, with no quoting honoured, so a quoted `"a b"` still splits in two.
std::vector<std::string> blank_split(std::string_view s) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_blank(s[i])) ++i;
    const std::size_t from = i;
    while (i < s.size() && !is_blank(s[i])) ++i;
    if (i > from) words.emplace_back(s.substr(from, i - from));
  }
  return words;
}

std::string ticked(std::string_view s) { return "`" + std::string(s) + "`"; }

// ---- The tree ----------------------------------------------------------------

using Chain = std::vector<const Command*>;

// The words of the chain joined by single spaces, starting with the root's own word.
std::string path_of(const Chain& chain) {
  std::string out;
  for (const Command* c : chain) out += (out.empty() ? "" : " ") + std::string(c->word);
  return out;
}

// An option word as written in prose or on a command line: `--page-size`,
// `--page-size=20`, `-V`. `-h` and `--help` exist on every command.
bool has_option(const Chain& chain, std::string_view option) {
  // After the dashes the name is cut at the first `=`, so `--page-size=20` looks up `page-size`.
  if (option.starts_with("--")) {
    std::string_view name = option.substr(2);
    name = name.substr(0, name.find('='));
    return name == "help" || cli::parser::find_long_option(chain, name) != nullptr;
  }
  // Anything else is taken as a short option; option[1] needs two characters, which the words from
  // option_words always have.
  return option == "-h" || cli::parser::find_short_option(chain, option[1]) != nullptr;
}

// Depth-first search: c is pushed, tested and searched below, then popped, so chain is as before
// on return; once found is true the || stops any further descent.
bool some_command_has(const Command& c, Chain& chain, std::string_view option) {
  chain.push_back(&c);
  bool found = has_option(chain, option);
  for (const Command& sub : c.subcommands) found = found || some_command_has(sub, chain, option);
  chain.pop_back();
  return found;
}

// True when any command of the tree, taken with its ancestors, accepts the option; used for prose
// where no command was named earlier on the line.
bool some_command_has(std::string_view option) {
  Chain chain;
  return some_command_has(cli::cli_command(), chain, option);
}

// A long option needs a word character after its dashes, so `--` and `---` are no options; a short
// one is a dash and one ASCII letter, so `-1` and `-V2` are not.
bool is_option_word(std::string_view w) {
  if (w.size() > 2 && w.starts_with("--")) return is_word_char(w[2]);
  return w.size() == 2 && w[0] == '-' && std::isalpha(static_cast<unsigned char>(w[1]));
}

// The option words inside a span of prose, whose values may be alternatives or
// usage notation: `[--route <routeCode>]`, `--target claude|codex`.
std::vector<std::string> option_words(std::string_view span) {
  std::vector<std::string> out;
  for (const std::string& w : blank_split(span)) {
    std::string_view rest = w;
    while (!rest.empty()) {
      // Each word splits at every `|`, so `--a|--b` yields both options; brackets and parentheses
      // are peeled from the ends of each piece, so `[--route` gives `--route`.
      const auto bar = rest.find('|');
      std::string_view piece = rest.substr(0, bar);
      rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
      while (!piece.empty() && (piece.front() == '[' || piece.front() == '(')) piece.remove_prefix(1);
      while (!piece.empty() && (piece.back() == ']' || piece.back() == ')')) piece.remove_suffix(1);
      if (is_option_word(piece)) out.emplace_back(piece);
    }
  }
  return out;
}

// Command words from the root on, as far as they name subcommands; options before
// and between them are passed over.
Chain walk(std::span<const std::string> words) {
  Chain chain{&cli::cli_command()};
  for (const std::string& w : words) {
    // Only words with a leading dash are skipped; an option's value, such as `20` after
    // `--page-size`, is tried as a subcommand and ends the walk when it names none.
    if (w.starts_with("-")) continue;
    // The walk stops at a command that takes no subcommand, so the words after it are its
    // arguments.
    if (!chain.back()->takes_subcommand()) break;
    const Command* sub = cli::parser::find_subcommand(*chain.back(), w);
    if (sub == nullptr) break;
    chain.push_back(sub);
  }
  return chain;
}

// ---- Shell words -------------------------------------------------------------

struct Token {
  enum class Kind { Word, Pipe, Separator, Input, HereDoc };
  Kind kind = Kind::Word;
  std::string text;  // a word with its placeholders filled; a separator as written; a here-document's delimiter
  // Byte offsets of the token in the line, with end exclusive.
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t bare_prefix = 0;  // characters before the word's first quote
  bool plain = false;           // a word without quotes
  bool spaced = true;           // a pipe with blanks on both sides
  bool quoted_bar = false;      // a word with "|" inside its quotes
  std::vector<std::string> unknown;  // placeholders of the word that are not in the list
};

struct Lexed {
  std::vector<Token> tokens;
  std::vector<std::string> problems;  // shell forms a command line may not use
  std::size_t content_end = 0;        // where a comment begins, else the line's length
};

// Splits one line into shell-like tokens in a single left-to-right pass. Each helper starts at i_
// and leaves i_ just past what it took. Shell forms a brx line may not use become problems rather
// than stopping the pass, so lexing goes on to the end of the line or to a comment.
class Lexer {
 public:
  explicit Lexer(std::string_view line) : s_(line) {}

  Lexed run() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (is_blank(c)) {
        ++i_;
      } else if (c == '#') {
        break;
      } else if (c == '|' || c == '&' || c == ';') {
        separator();
      } else if (c == '>' || c == '(' || c == ')') {
        out_.problems.push_back(ticked(std::string(1, c)) + " is not allowed on a brx line");
        ++i_;
      } else if (c == '<' && !placeholder_at(i_)) {
        redirect();
      } else {
        word();
      }
    }
    out_.content_end = i_;
    return std::move(out_);
  }

 private:
  // A doubled character (`||`, `&&`, `;;`) is one token, and only a single `|` is a pipe. A pipe
  // counts as spaced only with a blank on both sides, so `a|b` and `a |b` are both tight.
  void separator() {
    Token t;
    t.begin = i_;
    const char c = s_[i_];
    const bool doubled = i_ + 1 < s_.size() && s_[i_ + 1] == c;
    t.text = std::string(doubled ? 2 : 1, c);
    t.end = i_ + t.text.size();
    if (t.text == "|") {
      t.kind = Token::Kind::Pipe;
      t.spaced = i_ > 0 && is_blank(s_[i_ - 1]) && t.end < s_.size() && is_blank(s_[t.end]);
    } else {
      t.kind = Token::Kind::Separator;
      out_.problems.push_back(ticked(t.text) + " is not allowed on a brx line: one command a line");
    }
    i_ = t.end;
    out_.tokens.push_back(std::move(t));
  }

  // `<<` and `<<-` take the next word, blanks skipped, as a here-document delimiter with its
  // quotes removed, so `<<'EOF'` awaits EOF. A single `<` is an input redirection whose file
  // check_stage looks for in the next token.
  void redirect() {
    Token t;
    t.begin = i_;
    if (i_ + 1 < s_.size() && s_[i_ + 1] == '<') {
      i_ += 2;
      if (i_ < s_.size() && s_[i_] == '-') ++i_;
      while (i_ < s_.size() && is_blank(s_[i_])) ++i_;
      t.kind = Token::Kind::HereDoc;
      Token delimiter = read_word();
      t.text = delimiter.text;
      // The delimiter is empty when an operator or the end of the line follows the `<<`.
      if (t.text.empty()) out_.problems.push_back("`<<` needs a delimiter word");
    } else {
      ++i_;
      t.kind = Token::Kind::Input;
    }
    t.end = i_;
    out_.tokens.push_back(std::move(t));
  }

  void word() { out_.tokens.push_back(read_word()); }

  // `<name>` with no blank, quote or angle bracket inside.
  std::optional<std::size_t> placeholder_end(std::size_t at) const {
    std::size_t j = at + 1;
    while (j < s_.size() && !is_blank(s_[j]) && s_[j] != '<' && s_[j] != '>' && s_[j] != '\'' && s_[j] != '"') ++j;
    if (j < s_.size() && s_[j] == '>' && j > at + 1) return j + 1;
    return std::nullopt;
  }
  bool placeholder_at(std::size_t at) const { return placeholder_end(at).has_value(); }

  // Needs placeholder_at(i_). A listed name is replaced by its sample value; any other is kept as
  // written, brackets included, and recorded for check_stage to report.
  void take_placeholder(Token& t) {
    const std::size_t end = *placeholder_end(i_);
    const std::string_view name = s_.substr(i_ + 1, end - i_ - 2);
    if (auto v = sample_value(name)) {
      t.text += *v;
    } else {
      t.text += s_.substr(i_, end - i_);
      t.unknown.emplace_back(s_.substr(i_, end - i_));
    }
    i_ = end;
  }

  // `$(`, `${` or `$` before a word character; a lone `$` or one before a blank is plain text.
  bool expansion_at(std::size_t at) const {
    return s_[at] == '$' && at + 1 < s_.size() && (s_[at + 1] == '(' || s_[at + 1] == '{' || is_word_char(s_[at + 1]));
  }

  // A word runs until a blank or shell operator outside quotes; quoted parts join the same word,
  // as in a shell, so `--x="a b"` is one word with text `--x=a b`.
  Token read_word() {
    Token t;
    t.begin = i_;
    t.plain = true;
    bool quoted_yet = false;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (is_blank(c) || c == '|' || c == '&' || c == ';' || c == '>' || c == '(' || c == ')') break;
      if (c == '<' && !placeholder_at(i_)) break;
      // Updated before every character until the first quote, so it ends as that quote's offset,
      // or the whole word's length when there is none.
      if (!quoted_yet) t.bare_prefix = i_ - t.begin;
      if (c == '\'' || c == '"') {
        quoted_yet = true;
        t.plain = false;
        quoted_part(t, c);
      } else if (c == '<') {
        take_placeholder(t);
      } else {
        bare_char(t);
      }
    }
    if (!quoted_yet) t.bare_prefix = i_ - t.begin;
    t.end = i_;
    return t;
  }

  // The problem is recorded but the character is still taken, so the word keeps its text and
  // lexing goes on.
  void bare_char(Token& t) {
    const char c = s_[i_];
    if (c == '\\') out_.problems.push_back("a backslash is not allowed on a brx line (no escapes, no continuations)");
    if (c == '`') out_.problems.push_back("backticks are not allowed on a brx line");
    if (expansion_at(i_)) out_.problems.push_back(ticked(s_.substr(i_, 2)) + ": no expansions on a brx line");
    t.text += c;
    ++i_;
  }

  // Copies up to the matching quote with no escape handling. Single quotes still fill placeholders
  // and mark `|`. Only double quotes report backslashes, backticks and expansions, which a shell
  // would act on inside them. An unclosed quote takes the rest of the line.
  void quoted_part(Token& t, char q) {
    ++i_;
    while (i_ < s_.size() && s_[i_] != q) {
      const char c = s_[i_];
      if (c == '|') t.quoted_bar = true;
      if (c == '<' && placeholder_at(i_)) {
        take_placeholder(t);
        continue;
      }
      if (q == '"' && (c == '\\' || c == '`' || expansion_at(i_))) {
        out_.problems.push_back(ticked(std::string(1, c)) + " inside double quotes is not allowed on a brx line");
      }
      t.text += c;
      ++i_;
    }
    if (i_ >= s_.size()) {
      out_.problems.push_back(std::string("unclosed ") + (q == '"' ? "double" : "single") + " quote");
      return;
    }
    ++i_;
  }

  // A view of the caller's line, which must outlive the Lexer; tokens hold their own string
  // copies.
  std::string_view s_;
  std::size_t i_ = 0;
  Lexed out_;
};

// ---- Command lines -----------------------------------------------------------

bool is_assignment(std::string_view line, const Token& t) {
  // Judged on the raw text before the word's first quote: `FOO="x y"` has the bare prefix `FOO=`
  // and matches. Such words before `brx` are passed over by line_commands.
  static const std::regex kAssign("[A-Za-z_][A-Za-z0-9_]*=.*");
  return t.kind == Token::Kind::Word && std::regex_match(std::string(line.substr(t.begin, t.bare_prefix)), kAssign);
}

// What one line of code (or one inline span) holds: its brx commands, each as the
// text shown in findings with its findings and the command it names.
struct CommandLine {
  std::size_t begin = 0;  // of its `brx` word in the line
  std::string shown;
  std::vector<std::string> problems;
  // The deepest command its words reach, as found by walk.
  Chain named;
};

struct LineCommands {
  std::vector<CommandLine> commands;  // empty: no command line
  std::vector<std::string> heredocs;  // delimiters whose bodies follow this line
};

// Help is accepted only as a final `--help` after words that each name a subcommand in turn; `brx
// -h` or `brx x --page 1 --help` gets the finding text. An empty string means the line is
// accepted.
std::string help_problem(std::span<const std::string> args) {
  const std::string only = "asks for help; a book may only show `brx --help` or `brx <command> --help`";
  if (args.empty() || args.back() != "--help") return only;
  Chain chain{&cli::cli_command()};
  for (const std::string& w : args.first(args.size() - 1)) {
    const Command* sub = chain.back()->takes_subcommand() ? cli::parser::find_subcommand(*chain.back(), w) : nullptr;
    if (sub == nullptr) return only;
    chain.push_back(sub);
  }
  return {};
}

// The line read by the driver as the program reads its command line.
std::vector<std::string> parse_problems(std::span<const std::string> args) {
  // The reader yields an error, a help request or a parsed line, and each outcome gives at most
  // one problem.
  const auto read = cli::read_command_line(args);
  if (const auto* e = std::get_if<CliError>(&read)) {
    // An argument error gives its own message; any other error gives its display text.
    const auto* a = e->get<err::Args>();
    return {"does not parse: " + (a != nullptr ? a->message : display_text(*e))};
  }
  if (std::holds_alternative<cli::parser::HelpRequest>(read)) {
    if (auto p = help_problem(args); !p.empty()) return {p};
    return {};
  }
  const auto& line = std::get<cli::Cli>(read);
  // A line that parses but selects neither a command nor the version flag names nothing.
  if (!line.command && !line.version) return {"names no command"};
  return {};
}

// Fills cmd for the tokens from the `brx` word at index brx up to token index to, the next pipe or
// separator or the end. The shown text runs to that boundary or to a comment, trimmed. The
// program's reader runs only when these checks found nothing, so a bad placeholder does not also
// yield a parse error.
void check_stage(std::string_view line, const Lexed& lexed, std::size_t to, std::size_t brx, CommandLine& cmd) {
  const auto& tokens = lexed.tokens;
  const std::size_t stage_end = to < tokens.size() ? tokens[to].begin : lexed.content_end;
  const std::string_view raw = trim(line.substr(tokens[brx].begin, stage_end - tokens[brx].begin));
  cmd.begin = tokens[brx].begin;
  cmd.shown = std::string(raw);
  // Any bracket or ellipsis in the raw stage, even one inside quotes, counts as usage notation.
  for (std::string_view mark : {"[", "]", "…", "..."}) {
    if (raw.find(mark) != std::string_view::npos) {
      cmd.problems.push_back("usage notation " + ticked(mark) + ": write a concrete command");
    }
  }
  std::vector<std::string> args;
  // Arguments begin after `brx`; an input redirection and its file are dropped, and a
  // here-document token is passed over.
  for (std::size_t k = brx + 1; k < to; ++k) {
    const Token& t = tokens[k];
    if (t.kind == Token::Kind::Word) {
      if (t.quoted_bar) cmd.problems.push_back(ticked(line.substr(t.begin, t.end - t.begin)) + ": no `a|b` alternatives");
      for (const auto& u : t.unknown) {
        cmd.problems.push_back(u.find('|') != std::string::npos
                                   ? ticked(u) + " lists alternatives: write one value"
                                   : "unknown placeholder " + ticked(u));
      }
      // The text has its quotes removed and its placeholders filled, as the shell would pass it
      // on.
      args.push_back(t.text);
    } else if (t.kind == Token::Kind::Input) {
      if (k + 1 >= to || tokens[k + 1].kind != Token::Kind::Word) {
        cmd.problems.push_back("`<` needs a file");
      } else {
        ++k;  // the file is the shell's, not an argument
      }
    }
  }
  cmd.named = walk(args);
  if (cmd.problems.empty()) cmd.problems = parse_problems(args);
}

// Cuts the tokens into stages at each pipe and separator. A stage becomes a command when its first
// word after any `NAME=value` words is an unquoted `brx` with at least one token after it, so a
// lone `brx` or a quoted `'brx' list` is not taken.
LineCommands line_commands(std::string_view line) {
  const Lexed lexed = Lexer(line).run();
  LineCommands out;
  const auto& tokens = lexed.tokens;
  for (const Token& t : tokens) {
    if (t.kind == Token::Kind::HereDoc) out.heredocs.push_back(t.text);
  }
  bool tight_pipe = false;
  std::size_t from = 0;
  // k runs one past the last token so that the final stage is closed too.
  for (std::size_t k = 0; k <= tokens.size(); ++k) {
    const bool boundary = k == tokens.size() || tokens[k].kind == Token::Kind::Pipe ||
                          tokens[k].kind == Token::Kind::Separator;
    if (!boundary) continue;
    if (k < tokens.size() && tokens[k].kind == Token::Kind::Pipe && !tokens[k].spaced) tight_pipe = true;
    std::size_t at = from;
    while (at < k && is_assignment(line, tokens[at])) ++at;
    if (at + 1 < k && tokens[at].kind == Token::Kind::Word && tokens[at].plain && tokens[at].text == "brx") {
      CommandLine cmd;
      check_stage(line, lexed, k, at, cmd);
      out.commands.push_back(std::move(cmd));
    }
    from = k + 1;
  }
  // The lexer's problems and the tight-pipe note are line-wide and go once, ahead of the first
  // command's own. They are added after check_stage, so they never stop the reader's check, and a
  // line with no brx command reports none of them.
  if (!out.commands.empty()) {
    std::vector<std::string> shared = lexed.problems;
    if (tight_pipe) {
      // The shell splits there, yet the line was most likely meant as one command.
      shared.push_back("`|` without blanks around it: no `a|b` alternatives (write a pipe as ` | `)");
      // Each command is shown to the end of the line, across the `|`, so `brx x a|b` is shown
      // whole rather than as `brx x a`.
      for (auto& cmd : out.commands) cmd.shown = std::string(trim(line.substr(cmd.begin, lexed.content_end - cmd.begin)));
    }
    auto& first = out.commands.front().problems;
    first.insert(first.begin(), shared.begin(), shared.end());
  }
  return out;
}

// ---- Markdown lines ----------------------------------------------------------

struct Line {
  // FrontMatter is the block opened by `---` on the first line. Fence is an opening or closing
  // fence. Code lies inside a fence, and HereDocBody follows a here-document opener there until
  // its delimiter.
  enum class Kind { FrontMatter, Prose, Fence, Code, HereDocBody };
  std::size_t number = 0;
  // A view into the text given to scan, which must outlive the Line.
  std::string_view text;
  Kind kind = Kind::Prose;
};

struct Scan {
  std::vector<Line> lines;
  std::vector<Finding> findings;
};

// The line, blanks trimmed, must open with three or more backticks or tildes. The result is the
// character and run length: "````json" gives the pair backtick and 4. Indentation is not limited.
std::optional<std::pair<char, std::size_t>> fence_of(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.empty() || (t[0] != '`' && t[0] != '~')) return std::nullopt;
  const std::size_t n = t.find_first_not_of(t[0]);
  const std::size_t run = n == std::string_view::npos ? t.size() : n;
  if (run < 3) return std::nullopt;
  return std::pair{t[0], run};
}

// Classifies each line with its 1-based number. Front matter ends at the next `---` or runs to the
// end when none comes. Outside a fence every other line is Prose. A fence closes only with a line
// of the same character alone, at least as long as the opening run; a line inside is Code unless a
// here-document is open.
Scan scan(std::string_view text) {
  Scan out;
  const auto lines = split_lines(text);
  std::size_t k = 0;
  if (!lines.empty() && lines[0] == "---") {
    out.lines.push_back({1, lines[0], Line::Kind::FrontMatter});
    for (k = 1; k < lines.size(); ++k) {
      out.lines.push_back({k + 1, lines[k], Line::Kind::FrontMatter});
      if (lines[k] == "---") break;
    }
    // Steps past the closing `---`; without one, k is already past the last line and nothing more
    // is scanned.
    ++k;
  }
  std::pair<char, std::size_t> fence{'\0', 0};  // no run: outside fenced code
  std::size_t fence_line = 0;
  std::vector<std::string> heredocs;
  for (; k < lines.size(); ++k) {
    const std::string_view l = lines[k];
    const std::size_t number = k + 1;
    const auto marker = fence_of(l);
    if (fence.second == 0) {
      if (marker) {
        fence = *marker;
        fence_line = number;
      }
      out.lines.push_back({number, l, marker ? Line::Kind::Fence : Line::Kind::Prose});
      continue;
    }
    if (marker && marker->first == fence.first && marker->second >= fence.second &&
        trim(l).find_first_not_of(fence.first) == std::string_view::npos) {
      // A fence closing over open here-documents reports the first delimiter still awaited and
      // drops them all.
      if (!heredocs.empty()) {
        out.findings.push_back({number, "here-document " + ticked(heredocs.front()) + " is not closed inside its fence"});
        heredocs.clear();
      }
      fence = {'\0', 0};
      out.lines.push_back({number, l, Line::Kind::Fence});
      continue;
    }
    if (!heredocs.empty()) {
      std::string_view body = l;
      while (!body.empty() && body.front() == '\t') body.remove_prefix(1);
      if (body == heredocs.front()) heredocs.erase(heredocs.begin());
      out.lines.push_back({number, l, Line::Kind::HereDocBody});
      continue;
    }
    out.lines.push_back({number, l, Line::Kind::Code});
    // The openers on a code line queue delimiters for the lines after it; check_commands lexes the
    // same line again for its commands.
    for (auto& d : line_commands(l).heredocs) heredocs.push_back(std::move(d));
  }
  if (fence.second != 0) out.findings.push_back({fence_line, "fenced code is not closed"});
  return out;
}

struct CodeSpan {
  std::string_view text;
};

// Inline code of one line as Markdown reads it: a run of backticks up to the next
// run of the same length, one blank stripped from each end when both are there.
std::vector<CodeSpan> code_spans(std::string_view line, std::vector<std::string>& problems) {
  std::vector<CodeSpan> spans;
  std::size_t i = 0;
  while (i < line.size()) {
    // A backslash outside code escapes the next character, so "\`" opens no span.
    if (line[i] == '\\' && i + 1 < line.size()) {
      i += 2;
      continue;
    }
    if (line[i] != '`') {
      ++i;
      continue;
    }
    const std::size_t open = line.find_first_not_of('`', i);
    const std::size_t run = (open == std::string_view::npos ? line.size() : open) - i;
    std::size_t j = i + run;
    std::optional<std::size_t> close;
    // Runs of another length are skipped whole, so a run of three backticks inside a
    // single-backtick span does not close it.
    while (j < line.size()) {
      const std::size_t at = line.find('`', j);
      if (at == std::string_view::npos) break;
      const std::size_t after = line.find_first_not_of('`', at);
      const std::size_t len = (after == std::string_view::npos ? line.size() : after) - at;
      if (len == run) {
        close = at;
        break;
      }
      j = at + len;
    }
    // An unclosed run ends the scan: its problem is reported, the spans before it are kept, and
    // later text on the line is not read.
    if (!close) {
      problems.push_back("inline code opened here does not close on this line");
      return spans;
    }
    std::string_view body = line.substr(i + run, *close - i - run);
    // One space goes from each end only when the body is not all spaces; "`` `x` ``" gives "`x`".
    if (body.size() >= 2 && body.front() == ' ' && body.back() == ' ' && body.find_first_not_of(' ') != std::string_view::npos) {
      body = body.substr(1, body.size() - 2);
    }
    spans.push_back({body});
    i = *close + run;
  }
  return spans;
}

// Each problem becomes one finding on the line, led by the shown command in backticks.
void add(std::vector<Finding>& out, std::size_t line, const CommandLine& cmd) {
  for (const auto& p : cmd.problems) out.push_back({line, ticked(cmd.shown) + ": " + p});
}

// A span whose first word is a top-level command: its words walk the tree, then
// every option in it belongs to the command reached.
std::optional<Chain> command_span(std::string_view span, std::vector<std::string>& problems) {
  const auto words = blank_split(span);
  const Command& root = cli::cli_command();
  // A span whose first word names no child of the root is not taken as a command, and no problem
  // is reported for it.
  if (words.empty() || cli::parser::find_subcommand(root, words[0]) == nullptr) return std::nullopt;
  Chain chain{&root};
  std::size_t k = 0;
  for (; k < words.size(); ++k) {
    // The walk stops at an option or at a command taking no subcommand. A word after a group that
    // names none of its subcommands is a problem and returns nullopt, so no options are checked.
    if (words[k].starts_with("-") || !chain.back()->takes_subcommand()) break;
    const Command* sub = cli::parser::find_subcommand(*chain.back(), words[k]);
    if (sub == nullptr) {
      problems.push_back(ticked(words[k]) + " is no subcommand of " + ticked(path_of(chain)));
      return std::nullopt;
    }
    chain.push_back(sub);
  }
  std::string rest;
  // The remaining words are joined again so that option_words can split alternatives; the words
  // that are not options are ignored.
  for (; k < words.size(); ++k) rest += words[k] + " ";
  for (const auto& o : option_words(rest)) {
    if (!has_option(chain, o)) problems.push_back(ticked(o) + " is no option of " + ticked(path_of(chain)));
  }
  return chain;
}

}  // namespace

// A linear search of kPlaceholders, giving nullopt for a name it does not list.
std::optional<std::string_view> sample_value(std::string_view placeholder) {
  for (const auto& [name, value] : kPlaceholders) {
    if (name == placeholder) return value;
  }
  return std::nullopt;
}

// Scan findings come first, then each line's in order. Code lines are read as command lines. A
// prose span is a command line when it holds a `brx` stage, else a path of command words when its
// first word names a top-level command. Otherwise, when it starts with an option word, it is a
// list of options checked against the last command named earlier on the line, or against the whole
// tree when none was.
std::vector<Finding> check_commands(std::string_view text) {
  Scan s = scan(text);
  std::vector<Finding> out = std::move(s.findings);
  for (const Line& l : s.lines) {
    if (l.kind == Line::Kind::Code) {
      for (const auto& cmd : line_commands(l.text).commands) add(out, l.number, cmd);
      continue;
    }
    if (l.kind != Line::Kind::Prose) continue;
    std::vector<std::string> problems;
    std::optional<Chain> last;
    for (const CodeSpan& span : code_spans(l.text, problems)) {
      const std::string shown = ticked(span.text);
      if (auto commands = line_commands(span.text); !commands.commands.empty()) {
        for (const auto& cmd : commands.commands) {
          add(out, l.number, cmd);
          // last moves to the deepest command reached, so later option spans on the line refer to
          // it.
          last = cmd.named;
        }
        continue;
      }
      std::vector<std::string> span_problems;
      if (auto chain = command_span(span.text, span_problems)) last = std::move(*chain);
      const auto words = blank_split(span.text);
      // Options are checked only when the span raised no problem itself and starts with an option
      // word, as in `--page-size 20`; a span such as `x --y` is passed over.
      if (span_problems.empty() && !words.empty() && is_option_word(words[0])) {
        for (const auto& o : option_words(span.text)) {
          if (last && !has_option(*last, o)) {
            span_problems.push_back(ticked(o) + " is no option of " + ticked(path_of(*last)) +
                                    ", the last command named on this line");
          } else if (!last && !some_command_has(o)) {
            span_problems.push_back(ticked(o) + " is an option of no command");
          }
        }
      }
      for (const auto& p : span_problems) out.push_back({l.number, shown + ": " + p});
    }
    // The span problems from code_spans, such as unclosed inline code, follow the line's span
    // findings.
    for (const auto& p : problems) out.push_back({l.number, p});
  }
  return out;
}

// Builds each action's word and exit code by asking action_text and exit_code for every integer
// from 0 to NotPermitted cast to ErrorAction, and adds 0 for success. Three patterns then run over
// every scanned line, prose and code alike: `exit N` with an optional action, `N action`, and an
// action written before `exit N`.
std::vector<Finding> check_exit_codes(std::string_view text) {
  struct Pair {
    std::string action;
    int code;
  };
  std::vector<Pair> pairs;
  std::vector<int> codes{0};
  for (int k = 0; k <= static_cast<int>(ErrorAction::NotPermitted); ++k) {
    ErrorReport r;
    r.action = static_cast<ErrorAction>(k);
    pairs.push_back({std::string(action_text(r.action)), exit_code(r)});
    codes.push_back(exit_code(r));
  }
  const auto code_of = [&](std::string_view action) -> std::optional<int> {
    for (const auto& p : pairs) {
      if (p.action == action) return p.code;
    }
    return std::nullopt;
  };
  // `exit` at the line start or after a non-word character, spaces, a number, then optionally a
  // space and a snake_case word with an underscore, as in `exit 3 fix_params`; group 1, the
  // leading character, is cut from the shown text.
  static const std::regex kExit(R"((^|[^A-Za-z0-9_])exit +([0-9]+)( ([a-z]+(_[a-z]+)+))?)");
  // One digit, with no word character or dot before it, followed by a snake_case action, as in `2
  // fix_params`; the dot keeps `1.2 give_up` out.
  static const std::regex kCodeAction(R"((^|[^A-Za-z0-9_.])([0-9]) ([a-z]+(_[a-z]+)+)(?![A-Za-z0-9_]))");
  // An action before `exit N`, with an optional ASCII or full-width opening parenthesis between
  // them; only known actions are reported.
  static const std::regex kActionFirst(R"(([a-z]+(_[a-z]+)+) *(?:（|\()? *exit +[0-9]+)");

  std::vector<Finding> out;
  for (const Line& l : scan(text).lines) {
    const std::string line(l.text);
    for (std::sregex_iterator it(line.begin(), line.end(), kExit), end; it != end; ++it) {
      const int n = std::stoi((*it)[2].str());
      // codes holds 0 and every action's code, and any other number is reported.
      if (std::find(codes.begin(), codes.end(), n) == codes.end()) {
        out.push_back({l.number, ticked("exit " + (*it)[2].str()) + ": the program exits with 0 or 2 to 8 only"});
      }
      if ((*it)[4].matched && !code_of((*it)[4].str())) {
        out.push_back({l.number, ticked((*it)[0].str().substr((*it)[1].length())) + ": " + ticked((*it)[4].str()) +
                                     " is no action; the actions are fix_params, fix_auth, give_up, retry_later, "
                                     "internal, check_existing, not_permitted"});
      }
    }
    for (std::sregex_iterator it(line.begin(), line.end(), kCodeAction), end; it != end; ++it) {
      const auto code = code_of((*it)[3].str());
      // Reported only when the action is known and its code differs; an unknown action passes
      // silently in this form.
      if (code && *code != std::stoi((*it)[2].str())) {
        out.push_back({l.number, ticked((*it)[2].str() + " " + (*it)[3].str()) + ": the program exits with " +
                                     std::to_string(*code) + " for " + (*it)[3].str()});
      }
    }
    for (std::sregex_iterator it(line.begin(), line.end(), kActionFirst), end; it != end; ++it) {
      if (code_of((*it)[1].str())) {
        out.push_back({l.number, ticked((*it)[0].str()) + ": write the exit code first, then its action (`exit N " +
                                     (*it)[1].str() + "`)"});
      }
    }
  }
  return out;
}

// Checks the layout of the whole text: a final newline, and for a book, its fixed front matter
// followed by an empty line. The common placeholder line must stand alone exactly once, before the
// first level-2 heading, and headings of levels 1 to 3 must follow the outline's order. A book is
// an outline with front matter; without it the text is the common section and holds no placeholder
// line.
std::vector<Finding> check_outline(std::string_view text, const Outline& outline) {
  std::vector<Finding> out;
  const Scan s = scan(text);
  const auto lines = split_lines(text);
  if (!text.ends_with("\n")) out.push_back({lines.size(), "the text must end with a newline"});

  const bool book = !outline.front_matter.empty();
  if (book) {
    for (std::size_t k = 0; k < outline.front_matter.size(); ++k) {
      // Raw lines are compared, with no trimming, so a trailing \r or blank is a difference.
      if (k >= lines.size() || lines[k] != outline.front_matter[k]) {
        out.push_back({k + 1, "front matter line " + std::to_string(k + 1) + " must read " + ticked(outline.front_matter[k])});
      }
    }
    const std::size_t after = outline.front_matter.size();
    // after is the index of the line after the front matter, and after + 1 is its line number.
    if (after >= lines.size() || !lines[after].empty()) out.push_back({after + 1, "an empty line must follow the front matter"});
  }

  // Up to three spaces, one to six `#`, then optionally blanks and a title, a closing run of `#`
  // and trailing blanks. The lazy title leaves a closing run out: `## Usage ##` gives level 2,
  // `Usage`. `#tag` with no blank is no heading.
  static const std::regex kAtx(R"( {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*)");
  static const std::regex kSetext(R"( {0,3}(=+|-+)[ \t]*)");
  // A line that opens a table row, quote, heading, list item or HTML comment is no paragraph, so
  // `---` under it makes no setext heading.
  static const std::regex kNotParagraph(R"([ \t]*([|>#]|[-*+][ \t]|[0-9]+[.)][ \t]|<!--).*)");
  struct Found {
    std::size_t line;
    Heading heading;
  };
  std::vector<Found> found;
  std::vector<std::size_t> placeholders;
  std::size_t first_h2 = 0;
  const Line* previous = nullptr;
  for (const Line& l : s.lines) {
    const std::string t(l.text);
    if (l.kind == Line::Kind::Prose) {
      std::smatch m;
      if (std::regex_match(t, m, kAtx)) {
        const int level = static_cast<int>(m[1].length());
        // Only levels 1 to 3 are held against the outline, so deeper headings are free inside a
        // section.
        if (level <= 3) found.push_back({l.number, {level, m[2].str()}});
        if (level == 2 && first_h2 == 0) first_h2 = l.number;
      } else if (std::regex_match(t, m, kSetext) && previous != nullptr && previous->kind == Line::Kind::Prose &&
                 !trim(previous->text).empty() && !std::regex_match(std::string(previous->text), kNotParagraph)) {
        const int level = m[1].str()[0] == '=' ? 1 : 2;
        found.push_back({l.number, {level, std::string(trim(previous->text))}});
        if (level == 2 && first_h2 == 0) first_h2 = l.number;
      }
      // Placeholder lines count only in prose, but the check below applies to every kind of line,
      // code and front matter included.
      if (l.text == kCommonPlaceholder) placeholders.push_back(l.number);
    }
    if (l.text != kCommonPlaceholder && l.text.find(kCommonPlaceholder) != std::string_view::npos) {
      out.push_back({l.number, ticked(kCommonPlaceholder) + " may only stand on a line of its own"});
    }
    previous = &l;
  }
  for (const auto& f : s.findings) out.push_back(f);

  if (book) {
    if (placeholders.size() != 1) {
      out.push_back({placeholders.empty() ? 1 : placeholders[1],
                     "the placeholder line " + ticked(kCommonPlaceholder) + " must stand exactly once, found " +
                         std::to_string(placeholders.size())});
    } else if (first_h2 != 0 && placeholders[0] > first_h2) {
      out.push_back({placeholders[0], "the placeholder line must come before the first level-2 heading (line " +
                                          std::to_string(first_h2) + ")"});
    }
    const std::size_t h1 = outline.front_matter.size() + 2;
    if (found.empty() || found[0].line != h1) out.push_back({h1, "the level-1 heading must follow the front matter's empty line"});
  } else if (!placeholders.empty()) {
    out.push_back({placeholders[0], "the common section holds no placeholder line"});
  }

  const auto shown = [](const Heading& h) { return ticked(std::string(static_cast<std::size_t>(h.level), '#') + " " + h.text); };
  for (std::size_t k = 0; k < std::max(found.size(), outline.headings.size()); ++k) {
    if (k >= found.size()) {
      // Outline headings missing from the text are reported on the last line.
      out.push_back({lines.size(), "missing heading " + shown(outline.headings[k]) + " of the outline"});
    } else if (k >= outline.headings.size()) {
      out.push_back({found[k].line, "heading " + shown(found[k].heading) +
                                        " is not in the outline; use bold lead-ins, lists or level-4 headings inside a section"});
    } else if (found[k].heading.level != outline.headings[k].level || found[k].heading.text != outline.headings[k].text) {
      out.push_back({found[k].line, "heading " + shown(found[k].heading) + " where the outline has " +
                                        shown(outline.headings[k])});
      break;  // what follows is out of step; one finding says where
    }
  }
  return out;
}

// ---- JSON examples -------------------------------------------------------------

namespace {

// An example as shown: JSON, with `…` (or `...`, or a bare word such as N) for a
// value or members left out, keys that may stand without a value, and `?` after a
// key for a member that is printed only when it has a value ("skipped"?).
struct Node {
  enum class Kind { Object, Array, Value };
  Kind kind = Kind::Value;
  std::size_t line = 0;
  std::vector<std::string> keys;       // Object: the keys shown, in order
  std::vector<std::size_t> key_lines;  // Object: the line of each key
  std::vector<bool> sometimes;         // Object: the key is marked with `?`
  std::vector<bool> left_out;          // Object: `…` stands before key k (k = keys.size(): after the last)
  std::vector<Node> values;            // Object: one per key (a key alone: a Value); Array: the elements
};

// Reads JSON as books show it, loosely. Keys and strings are in double quotes and do not span
// lines, and ellipses stand for left-out values or members. Any run of word characters, signs and
// dots is a scalar, so N, true and 1.5e3 all pass. The line number follows the newlines it
// crosses, and only the first error is kept.
class ExampleReader {
 public:
  ExampleReader(std::string_view text, std::size_t line) : s_(text), line_(line) {}

  // One example from the current position; the error names what was expected.
  std::optional<Node> value() {
    blanks();
    if (i_ >= s_.size()) return fail("a value");
    const char c = s_[i_];
    Node n;
    n.line = line_;
    if (c == '{') return object(std::move(n));
    if (c == '[') return array(std::move(n));
    if (c == '"') {
      if (!string()) return std::nullopt;
      return n;
    }
    // `…` is multi-byte and holds no word character, so it needs its own test before the scalar
    // run.
    if (ellipsis()) return n;
    const std::size_t from = i_;
    while (i_ < s_.size() && (is_word_char(s_[i_]) || s_[i_] == '-' || s_[i_] == '+' || s_[i_] == '.')) ++i_;
    if (i_ == from) return fail("a value");
    return n;
  }

  void blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) {
      if (s_[i_] == '\n') ++line_;
      ++i_;
    }
  }

  // An offset into the text the reader was given, not into the whole line; check_example adds its
  // start.
  std::size_t position() const { return i_; }
  std::size_t line() const { return line_; }
  const std::string& error() const { return error_; }

 private:
  // Only the first failure is kept, with up to twelve bytes of what follows it, so the innermost
  // message survives the returns above it.
  std::optional<Node> fail(std::string_view expected) {
    if (error_.empty()) {
      error_ = "expected " + std::string(expected) + " at " +
               (i_ < s_.size() ? ticked(s_.substr(i_, std::min<std::size_t>(12, s_.size() - i_))) : "the end");
    }
    return std::nullopt;
  }

  bool ellipsis() {
    for (std::string_view e : {"…", "..."}) {
      if (s_.substr(i_).starts_with(e)) {
        i_ += e.size();
        return true;
      }
    }
    return false;
  }

  // Escapes are kept as written: a backslash and the character after it are both copied, so `\"`
  // does not end the string.
  std::optional<std::string> string() {
    std::string out;
    ++i_;
    while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\n') {
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) out += s_[i_++];
      out += s_[i_++];
    }
    if (i_ >= s_.size() || s_[i_] != '"') {
      fail("a closing quote");
      return std::nullopt;
    }
    ++i_;
    return out;
  }

  // After a member or an element: `,` and more, or the closing bracket.
  std::optional<bool> more(char close) {
    blanks();
    if (i_ < s_.size() && s_[i_] == ',') {
      ++i_;
      return true;
    }
    if (i_ < s_.size() && s_[i_] == close) {
      ++i_;
      return false;
    }
    fail(std::string("`,` or `") + close + "`");
    return std::nullopt;
  }

  // left_out holds one slot more than keys: slot k tells whether `…` came before key k, and the
  // last slot whether it came after the last key. An `…` may stand alone between commas, and a key
  // without `:` gets an empty Value node.
  std::optional<Node> object(Node n) {
    n.kind = Node::Kind::Object;
    n.left_out.push_back(false);
    ++i_;
    blanks();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
      return n;
    }
    for (;;) {
      blanks();
      if (ellipsis()) {
        // Several ellipses in one gap set the same slot.
        n.left_out.back() = true;
      } else {
        if (i_ >= s_.size() || s_[i_] != '"') return fail("a key in quotes or `…`");
        const std::size_t at = line_;
        auto key = string();
        if (!key) return std::nullopt;
        n.keys.push_back(std::move(*key));
        n.key_lines.push_back(at);
        n.left_out.push_back(false);
        // The `?` must follow the closing quote at once, as in `"tail"?: 1`.
        n.sometimes.push_back(i_ < s_.size() && s_[i_] == '?');
        if (n.sometimes.back()) ++i_;
        blanks();
        if (i_ < s_.size() && s_[i_] == ':') {
          ++i_;
          auto v = value();
          if (!v) return std::nullopt;
          n.values.push_back(std::move(*v));
        } else {
          Node alone;
          alone.line = at;
          n.values.push_back(std::move(alone));
        }
      }
      auto again = more('}');
      if (!again) return std::nullopt;
      if (!*again) return n;
    }
  }

  std::optional<Node> array(Node n) {
    n.kind = Node::Kind::Array;
    ++i_;
    blanks();
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
      return n;
    }
    for (;;) {
      auto v = value();
      if (!v) return std::nullopt;
      n.values.push_back(std::move(*v));
      auto again = more(']');
      if (!again) return std::nullopt;
      if (!*again) return n;
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t line_;
  std::string error_;
};

std::string_view kind_word(const Shape& s) {
  switch (s.kind) {
    case Shape::Kind::Record: return "an object";
    case Shape::Kind::List: return "a list";
    // A map prints as a JSON object, so it shares the record's word.
    case Shape::Kind::Map: return "an object";
    case Shape::Kind::Platform: return "the platform's own value";
    case Shape::Kind::Value: break;
  }
  return "a single value";
}

// Holds one shown value against the shape the command prints there. `what` names
// the place: "`metrics` in `ExperimentStrategyItem`", or the whole document.
class ExampleCheck {
 public:
  // out is held by reference and must outlive the check; findings are only appended.
  ExampleCheck(std::string command, std::vector<Finding>& out) : command_(std::move(command)), out_(out) {}

  void hold(const Node& n, const Shape& s, const std::string& what) {
    if (n.kind == Node::Kind::Value) return;  // a value, null or `…`: any member may print one
    switch (s.kind) {
      case Shape::Kind::Platform: return platform(n, what);
      case Shape::Kind::Record:
        if (n.kind != Node::Kind::Object) return mismatch(n, s, what);
        return record(n, s);
      case Shape::Kind::Map:
        if (n.kind != Node::Kind::Object) return mismatch(n, s, what);
        // The keys of a map are free, and only its values are held against the element shape.
        for (std::size_t k = 0; k < n.keys.size(); ++k) hold(n.values[k], *s.element, what);
        return;
      case Shape::Kind::List:
        if (n.kind != Node::Kind::Array) return mismatch(n, s, what);
        for (const Node& e : n.values) hold(e, *s.element, what);
        return;
      case Shape::Kind::Value: return mismatch(n, s, what);
    }
  }

 private:
  // The members shown must be the record's, in the order it prints them, each
  // marked `?` exactly when the record may leave it out; a member not shown, even
  // one the record may leave out, stands behind a `…`, so that a reader never takes
  // an example for all a command can print. Once the order is wrong, what is left
  // out cannot be told, so that one finding stands alone.
  void record(const Node& n, const Shape& s) {
    const std::string name = ticked(s.name);
    // An unknown key keeps an empty place and takes no part in the order or gap checks below.
    std::vector<std::optional<std::size_t>> at(n.keys.size());  // each key's place among the members
    for (std::size_t k = 0; k < n.keys.size(); ++k) {
      const auto member = std::ranges::find(s.members, std::string_view(n.keys[k]), &ShapeMember::key);
      if (member == s.members.end()) {
        std::string m = prefix() + ticked(n.keys[k]) + " is no member of " + name;
        if (s.keeps_others) m += "; its other members are the platform's own: show them as `…`";
        out_.push_back({n.key_lines[k], m});
        continue;
      }
      at[k] = static_cast<std::size_t>(member - s.members.begin());
      const std::string what = ticked(n.keys[k]) + " in " + name;
      if (member->sometimes && !n.sometimes[k]) {
        out_.push_back({n.key_lines[k], prefix() + what + " is printed only when it has a value: mark it " +
                                            ticked("\"" + n.keys[k] + "\"?")});
      } else if (!member->sometimes && n.sometimes[k]) {
        out_.push_back({n.key_lines[k], prefix() + what + " is always printed: drop the `?`"});
      }
      hold(n.values[k], *member->shape, what);
    }

    std::optional<std::size_t> last;  // the last key shown that is one of the members
    // Compares each known key's place with the last known key before it: places 2 then 0 give one
    // finding at the second key.
    for (std::size_t k = 0; k < n.keys.size(); ++k) {
      if (!at[k]) continue;
      if (last && *at[k] < *at[*last]) {
        out_.push_back({n.key_lines[k], prefix() + ticked(n.keys[k]) + " in " + name + " is shown after " +
                                            ticked(n.keys[*last]) +
                                            ", but the record prints it before: show members in their printed order"});
        return;
      }
      last = k;
    }
    std::size_t next = 0;  // the first member after those shown so far
    bool dots = false;     // `…` since the last key found
    last.reset();
    // k runs one past the last key, so members after it are checked too; any `…` since the last
    // known key covers the gap, even one before an unknown key. With members 0 to 4, keys at 1 and
    // 3 and no `…`, member 0 is reported before the first key, 2 before the second and 4 after it.
    for (std::size_t k = 0; k <= n.keys.size(); ++k) {
      dots = dots || n.left_out[k];
      if (k < n.keys.size() && !at[k]) continue;
      const std::size_t to = k < n.keys.size() ? *at[k] : s.members.size();
      if (!dots) left_out(n, s, next, to, last, k < n.keys.size() ? std::optional(k) : std::nullopt);
      next = to + 1;
      last = k;
      dots = false;
    }
  }

  // Members of the record, from `from` up to `to`, that the example passes over
  // without `…`: between the keys `before` and `after` (none: the start or the end
  // of the object). One printed only when it has a value is named with its `?`.
  void left_out(const Node& n, const Shape& s, std::size_t from, std::size_t to, std::optional<std::size_t> before,
                std::optional<std::size_t> after) {
    std::string missing;
    for (std::size_t m = from; m < to; ++m) {
      const auto& member = s.members[m];
      missing += (missing.empty() ? "" : ", ") + ticked(member.key) + (member.sometimes ? "?" : "");
    }
    if (missing.empty()) return;
    std::string where = "where none of its members is shown";
    // The key after the gap is preferred for the line, then the key before it; with neither, the
    // object's own line is used.
    std::size_t line = n.line;
    if (after) {
      where = "before " + ticked(n.keys[*after]);
      line = n.key_lines[*after];
    } else if (before) {
      where = "after " + ticked(n.keys[*before]);
      line = n.key_lines[*before];
    }
    out_.push_back({line, prefix() + ticked(s.name) + " prints " + missing + " " + where +
                              ": show `…` where members are left out"});
  }

  // The platform's keys are its own: a book shows such a value as `{…}`, never with keys.
  void platform(const Node& n, const std::string& what) {
    if (n.kind == Node::Kind::Object && !n.keys.empty()) {
      out_.push_back({n.key_lines[0], prefix() + what + " is the platform's own value: show it as `{…}`, not with keys (`" +
                                          n.keys[0] + "`) the platform may not send"});
      return;
    }
    // Arrays are searched through their elements, so a keyed object inside a list is still
    // reported.
    for (const Node& e : n.values) platform(e, what);
  }

  // Reached only for Object or Array nodes, since hold returns early on a Value.
  void mismatch(const Node& n, const Shape& s, const std::string& what) {
    out_.push_back({n.line, prefix() + what + " is " + std::string(kind_word(s)) + ", shown as " +
                                (n.kind == Node::Kind::Object ? "an object" : "a list")});
  }

  std::string prefix() const { return "JSON example of " + ticked(command_) + ": "; }

  std::string command_;
  std::vector<Finding>& out_;
};

// The command words of a chain after the root: "experiment list".
std::string command_words(const Chain& chain) {
  std::string out;
  for (std::size_t k = 1; k < chain.size(); ++k) out += (out.empty() ? "" : " ") + std::string(chain[k]->word);
  return out;
}

// Reads the example at `from` of `text` and holds it against what `chain` prints;
// gives the end of the example.
std::size_t check_example(std::string_view text, std::size_t from, std::size_t line, const std::optional<Chain>& chain,
                          bool whole, std::vector<Finding>& out) {
  ExampleReader reader(text.substr(from), line);
  auto node = reader.value();
  if (!node) {
    out.push_back({reader.line(), "JSON example does not read: " + reader.error()});
    // An example that does not read gives the end of the text, so no later example on the line is
    // tried.
    return text.size();
  }
  const std::size_t end = from + reader.position();
  // whole marks a fenced block, which must hold just one document.
  if (whole) {
    reader.blanks();
    if (from + reader.position() < text.size()) {
      out.push_back({reader.line(), "a JSON example block holds one document; more text follows it"});
    }
  }
  if (!chain) {
    out.push_back({node->line, "JSON example: name the command whose output it shows earlier on its line (`factor get` 回 {…})"});
    return end;
  }
  const std::string words = command_words(*chain);
  const std::string shown = "brx" + std::string(words.empty() ? "" : " ") + words;
  // A chain ending at a group is refused; the bare root, with no words, goes on to printed_by.
  if (chain->back()->takes_subcommand() && !words.empty()) {
    out.push_back({node->line, "JSON example of " + ticked(shown) + ": that is a group, not a command"});
    return end;
  }
  const auto printed = printed_by(words);
  if (!printed) {
    out.push_back({node->line, "JSON example of " + ticked(shown) + ": no record is known for this command"});
    return end;
  }
  if (printed->kind == Printed::Kind::Text) {
    out.push_back({node->line, "JSON example of " + ticked(shown) + ": the command prints a text, not JSON"});
    return end;
  }
  // A BuiltInPlace output is not checked any further.
  if (printed->kind == Printed::Kind::BuiltInPlace) return end;
  ExampleCheck check(shown, out);
  // When the command prints one record or a list of them, an array example is checked item by item
  // against the record's shape.
  if (printed->one_or_list && node->kind == Node::Kind::Array) {
    for (const Node& e : node->values) check.hold(e, *printed->shape, "the document");
  } else {
    check.hold(*node, *printed->shape, "the document");
  }
  return end;
}

// Where JSON examples begin in a line of prose: `{"` and `[{`. A `{…}` alone names
// no member, so prose may speak of it freely.
std::size_t next_example(std::string_view line, std::size_t from) {
  // The search starts at from, so after one example the next is sought past its end.
  for (std::size_t i = from; i + 1 < line.size(); ++i) {
    if ((line[i] == '{' && line[i + 1] == '"') || (line[i] == '[' && line[i + 1] == '{')) {
      return i;
    }
  }
  return std::string_view::npos;
}

// The commands named on a line of prose, each with where its span ends.
std::vector<std::pair<std::size_t, Chain>> commands_named(std::string_view line) {
  std::vector<std::pair<std::size_t, Chain>> out;
  std::vector<std::string> ignored;
  for (const CodeSpan& span : code_spans(line, ignored)) {
    // Spans are views into line, so the end's offset comes from the view's pointer.
    const std::size_t end = static_cast<std::size_t>(span.text.data() - line.data()) + span.text.size();
    if (auto commands = line_commands(span.text); !commands.commands.empty()) {
      // With several stages in a span, the last one names the command.
      out.emplace_back(end, commands.commands.back().named);
    } else if (auto chain = command_span(span.text, ignored)) {
      out.emplace_back(end, std::move(*chain));
    }
  }
  return out;
}

}  // namespace

// JSON examples come from two places. A ```json block whose info names a brx command after the
// language is read whole when its fence closes. JSON inside prose is held against the last command
// named in a code span ending before it on the same line. Scan findings are not included here.
std::vector<Finding> check_examples(std::string_view text) {
  std::vector<Finding> out;
  const Scan s = scan(text);
  std::optional<Chain> block;    // inside a ```json block: the command it names
  bool in_block = false, in_fence = false;
  std::string body;
  std::size_t body_line = 0;
  for (const Line& l : s.lines) {
    if (l.kind == Line::Kind::Fence) {
      if (!in_fence) {
        in_fence = true;
        const std::string_view marker = trim(l.text);
        // run is the fence's length; min guards a line made only of the fence character, where the
        // search gives npos.
        const std::size_t run = std::min(marker.find_first_not_of(marker[0]), marker.size());
        const std::string_view info = trim(marker.substr(run));
        // The info must be `json` alone or `json ` with words, so `jsonc` opens no JSON block.
        in_block = info == "json" || info.starts_with("json ");
        if (in_block) {
          body.clear();
          body_line = l.number + 1;
          block.reset();
          // Drops `json`; with `json` alone the words are empty and the block is refused for
          // naming no command.
          const auto words = blank_split(info.substr(4));
          if (!words.empty() && words[0] == "brx") {
            block = walk(std::span(words).subspan(1));
            // walk gives the root plus one entry per word it followed, so fewer entries than
            // words, with `brx` standing for the root, means an option or a word that named no
            // subcommand.
            if (block->size() != words.size()) {
              out.push_back({l.number, ticked(std::string(info.substr(5))) + " after ```json is not a command of the tree"});
              block.reset();
            }
          } else {
            out.push_back({l.number, "a ```json block shows what a command prints: name it after the language (```json brx factor list)"});
          }
        }
      } else {
        in_fence = false;
        // A block naming no valid command is not read, and a block whose fence never closes is
        // never checked here.
        if (in_block && block) check_example(body, 0, body_line, block, true, out);
        in_block = false;
      }
      continue;
    }
    if (l.kind == Line::Kind::Code && in_block) {
      body += std::string(l.text) + "\n";
      continue;
    }
    if (l.kind != Line::Kind::Prose) continue;
    const auto named = commands_named(l.text);
    for (std::size_t at = next_example(l.text, 0); at != std::string_view::npos;) {
      std::optional<Chain> chain;
      for (const auto& [end, c] : named) {
        // named is in span order, so the last span ending at or before the example wins.
        if (end <= at) chain = c;
      }
      const std::size_t end = check_example(l.text, at, l.number, chain, false, out);
      at = next_example(l.text, end);
    }
  }
  // A member shown wrong in every item of a list is one finding of its line.
  std::vector<Finding> once;
  // Keeps the first of each set of equal findings, in their order.
  for (auto& f : out) {
    const auto seen = [&](const Finding& g) { return g.line == f.line && g.message == f.message; };
    if (std::ranges::none_of(once, seen)) once.push_back(std::move(f));
  }
  return once;
}

}  // namespace brx::skills::book_check
