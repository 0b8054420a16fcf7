/*
 * Renders help, usage and error texts from the command rows alone. render_help builds sections of
 * left/right rows (commands, positionals, options), and render_sections pads every left cell to
 * one width shared by all sections, so the right-hand texts line up across the whole page. The
 * options of a chain are the last command's own non-positionals followed by its ancestors'
 * globals, and that one list feeds both the usage line and the Options section. format_failure
 * rebuilds a chain from words after parsing.
 */
#include "cli/parser/help.hpp"

#include "cli/parser/values.hpp"

#include <algorithm>
#include <vector>

namespace brx::cli::parser {
namespace {

constexpr std::string_view kHelpCommandAbout = "Print this message or the help of the given subcommand(s)";

struct Row {
  std::string left;
  std::string right;
};

struct Section {
  std::string_view title;
  std::vector<Row> rows;
};

// Joins the chain's words with single spaces, root first, for example "brx strategy list".
std::string command_words(Chain chain) {
  std::string s;
  for (const Command* c : chain) {
    if (!s.empty()) s.push_back(' ');
    s += c->word;
  }
  return s;
}

// How a positional appears in usage and in the argument list.
std::string positional_form(const Arg& a) {
  const std::string name = value_name(a);
  // Required gives "<FILE>", optional gives "[FILE]" and repeated gives "[FILE]...".
  switch (a.count) {
    case Count::Required: return "<" + name + ">";
    case Count::Optional: return "[" + name + "]";
    case Count::Repeated: return "[" + name + "]...";
  }
  return name;
}

// An option without a short name gets four spaces in place of "-x, ", so long names line up: "
// -v, --verbose" next to "      --page <PAGE>".
std::string option_left(const Arg& a) {
  std::string s = "  ";
  if (a.short_name != '\0') {
    s += '-';
    s += a.short_name;
    s += ", ";
  } else {
    s += "    ";
  }
  s += "--" + long_name(a);
  if (a.kind != Kind::Flag) s += " <" + value_name(a) + ">";
  return s;
}

// The help text comes first, then the bracketed default and possible values, each joined by a
// space. With no help text, the first bracket starts the cell.
std::string arg_right(const Arg& a) {
  std::string s(a.help_text);
  auto append = [&s](const std::string& part) {
    if (!s.empty()) s.push_back(' ');
    s += part;
  };
  if (a.has_default) append("[default: " + std::string(a.default_text) + "]");
  if (a.kind == Kind::Choice) {
    std::string words;
    for (std::string_view w : a.choices) {
      if (!words.empty()) words += ", ";
      words += w;
    }
    append("[possible values: " + words + "]");
  }
  return s;
}

// Globals declared above the last command apply to it as well, after its own rows.
std::vector<const Arg*> options_of(Chain chain) {
  std::vector<const Arg*> out;
  for (const Arg& a : chain.back()->args) {
    if (!a.positional) out.push_back(&a);
  }
  // The bound i + 1 < size skips the last command, whose rows (global or not) were already taken
  // above, so none is listed twice.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    for (const Arg& a : chain[i]->args) {
      if (a.global && !a.positional) out.push_back(&a);
    }
  }
  return out;
}

void render_sections(std::string& out, const std::vector<Section>& sections) {
  // Width is measured over every section, including ones that print nothing. With left cells of 10
  // and 22 characters, column is 24, so the 10-character cell gets 14 spaces.
  std::size_t width = 0;
  for (const auto& s : sections) {
    for (const auto& r : s.rows) width = std::max(width, r.left.size());
  }
  const std::size_t column = width + 2;
  for (const auto& s : sections) {
    // A section without rows prints no title at all, so "Arguments" is absent on commands without
    // positionals.
    if (s.rows.empty()) continue;
    out += "\n";
    out += s.title;
    out += ":\n";
    for (const auto& r : s.rows) {
      out += r.left;
      if (!r.right.empty()) {
        out.append(column - r.left.size(), ' ');
        // A help text of several lines keeps its later lines under the first.
        std::string_view rest = r.right;
        // For "a\nb", the loop writes "a\n", then column spaces, and the tail writes "b". A blank
        // line in the text gets no indent, so it carries no trailing spaces.
        for (auto nl = rest.find('\n'); nl != std::string_view::npos; nl = rest.find('\n')) {
          out += rest.substr(0, nl + 1);
          rest.remove_prefix(nl + 1);
          if (!rest.empty() && rest.front() != '\n') out.append(column, ' ');
        }
        out += rest;
      }
      out += "\n";
    }
  }
}

}  // namespace

std::string render_usage(Chain chain) {
  const Command& c = *chain.back();
  std::string s = "Usage: " + command_words(chain) + " [OPTIONS]";
  for (const Arg* a : options_of(chain)) {
    // Only required options are spelled out in usage; optional ones are covered by [OPTIONS].
    if (a->count == Count::Required) s += " --" + long_name(*a) + " <" + value_name(*a) + ">";
  }
  for (const Arg& a : c.args) {
    if (a.positional) s += ' ' + positional_form(a);
  }
  if (c.shape == Shape::Group) s += " <COMMAND>";
  if (c.shape == Shape::Program) s += " [COMMAND]";
  return s;
}

std::string render_help(Chain chain, bool long_form) {
  const Command& c = *chain.back();
  std::string out;
  const std::string_view head = long_form && !c.long_about_text.empty() ? c.long_about_text : c.about;
  if (!head.empty()) {
    out += head;
    out += "\n\n";
  }
  out += render_usage(chain);
  out += "\n";

  std::vector<Section> sections;
  if (c.takes_subcommand()) {
    Section s{"Commands", {}};
    for (const Command& sub : c.subcommands) s.rows.push_back({"  " + std::string(sub.word), std::string(sub.about)});
    // The built-in help row goes after the declared subcommands, so it is always listed last.
    s.rows.push_back({"  help", std::string(kHelpCommandAbout)});
    sections.push_back(std::move(s));
  }
  Section positionals{"Arguments", {}};
  for (const Arg& a : c.args) {
    if (a.positional) positionals.rows.push_back({"  " + positional_form(a), arg_right(a)});
  }
  sections.push_back(std::move(positionals));
  Section options{"Options", {}};
  for (const Arg* a : options_of(chain)) options.rows.push_back({option_left(*a), arg_right(*a)});
  // The short help points to --help only when the command has a long about that --help would show.
  const bool more_with_long = !long_form && !c.long_about_text.empty();
  options.rows.push_back({"  -h, --help", more_with_long ? "Print help (see more with '--help')" : "Print help"});
  sections.push_back(std::move(options));

  render_sections(out, sections);
  return out;
}

std::string render_help_command_help(Chain chain) {
  std::string out(kHelpCommandAbout);
  out += "\n\nUsage: " + command_words(chain) + " help [COMMAND]...\n";
  render_sections(out, {Section{"Arguments", {{"  [COMMAND]...", "The subcommand whose help to print"}}}});
  return out;
}

std::string render_failure(Chain chain, std::string_view message, std::string_view tip) {
  std::string out = "error: ";
  out += message;
  out += "\n\n";
  if (!tip.empty()) {
    out += tip;
    out += "\n\n";
  }
  out += render_usage(chain);
  out += "\n\nFor more information, try '--help'.\n";
  return out;
}

ParseFailure format_failure(const Command& root, std::span<const std::string> command_path,
                            std::string_view message) {
  // Descent stops at the first word no subcommand matches, so the usage shown belongs to the
  // deepest command that was recognised.
  std::vector<const Command*> chain{&root};
  for (const std::string& word : command_path) {
    const auto& subs = chain.back()->subcommands;
    auto it = std::find_if(subs.begin(), subs.end(), [&](const Command& c) { return c.word == word; });
    if (it == subs.end()) break;
    chain.push_back(&*it);
  }
  return ParseFailure{render_failure(chain, message)};
}

}  // namespace brx::cli::parser
