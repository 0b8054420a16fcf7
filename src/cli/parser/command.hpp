#pragma once
// The command tree as plain data. A command group's table is a constexpr array of
// rows; the parser, the help renderer and the conversion to records all read the
// same rows, so adding a command means adding rows and nothing else.
//
//   constexpr std::string_view kWeightTypes[] = {"ts", "cs"};
//   constexpr Arg kListArgs[] = {
//       option("status"),                               // --status <STATUS>, optional text
//       flag("with_metrics"),                           // --with-metrics
//       option("page", Kind::U32).defaults("1"),        // --page <PAGE> [default: 1]
//   };
//   constexpr Arg kLatestArgs[] = {
//       option("weight_type").one_of(kWeightTypes).required().help("..."),
//   };
//   constexpr Arg kRegisterArgs[] = {
//       positional("files", Kind::Path).repeated().shown_as("FILE").help("..."),
//   };
//   constexpr Command kStrategyCommands[] = {
//       leaf("list", "...", kListArgs),
//       leaf("latest-positions", "...", kLatestArgs),
//       leaf("register", "...", kRegisterArgs),
//       leaf("login", "...").refuses_unquoted("..."),   // a word it does not take is not shown
//   };
//   ... group("strategy", "...", kStrategyCommands) ...
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace brx::cli::parser {

// What an argument's values are read as.
enum class Kind : std::uint8_t {
  Flag,    // no value: false when absent, true when given
  Text,    // any valid UTF-8 text
  U32,     // decimal integer 0..=4294967295
  U8,      // decimal integer 0..=255
  F64,     // decimal notation: optional sign, fraction and exponent; no inf/nan
  Path,    // any text, taken as a path, unchecked
  Choice,  // exactly one of the row's words
};

// How often an argument may or must be given.
enum class Count : std::uint8_t {
  Optional,  // at most once; absent stays absent (or takes the row's default)
  Required,  // exactly once
  Repeated,  // any number of times, one value per occurrence; absent is an empty list
};

struct Arg {
 private:
  // Ahead of its callers: clang 16 does not instantiate a member template declared
  // later in the class in time to evaluate the tables' constant initialisers.
  template <class F>
  constexpr Arg with(F f) const {
    Arg a = *this;
    f(a);
    return a;
  }

 public:
  std::string_view id;  // snake_case; also the name the conversion asks for
  Kind kind = Kind::Text;
  Count count = Count::Optional;
  bool positional = false;
  bool global = false;  // accepted on every command below the one that declares it
  bool has_default = false;
  char short_name = '\0';
  std::string_view default_text;  // read through `kind` like a value from the command line
  std::string_view help_text;
  std::string_view long_name;   // empty: the id with "_" turned into "-"
  std::string_view value_name;  // empty: the id in upper case
  std::span<const std::string_view> choices;

  constexpr Arg required() const { return with([](Arg& a) { a.count = Count::Required; }); }
  constexpr Arg optional() const { return with([](Arg& a) { a.count = Count::Optional; }); }
  constexpr Arg repeated() const { return with([](Arg& a) { a.count = Count::Repeated; }); }
  constexpr Arg defaults(std::string_view text) const {
    return with([text](Arg& a) {
      a.has_default = true;
      a.default_text = text;
    });
  }
  constexpr Arg help(std::string_view text) const {
    return with([text](Arg& a) { a.help_text = text; });
  }
  constexpr Arg named(std::string_view name) const {
    return with([name](Arg& a) { a.long_name = name; });
  }
  constexpr Arg shown_as(std::string_view name) const {
    return with([name](Arg& a) { a.value_name = name; });
  }
  constexpr Arg one_of(std::span<const std::string_view> words) const {
    return with([words](Arg& a) {
      a.kind = Kind::Choice;
      a.choices = words;
    });
  }
  constexpr Arg short_flag(char c) const {
    return with([c](Arg& a) { a.short_name = c; });
  }
  constexpr Arg everywhere() const { return with([](Arg& a) { a.global = true; }); }
};

// `--long-name <VALUE>`, optional unless marked otherwise.
constexpr Arg option(std::string_view id, Kind kind = Kind::Text) {
  Arg a;
  a.id = id;
  a.kind = kind;
  return a;
}

// `--long-name`, false unless given.
constexpr Arg flag(std::string_view id) { return option(id, Kind::Flag); }

// `<VALUE>`, filled in row order; required unless marked otherwise.
constexpr Arg positional(std::string_view id, Kind kind = Kind::Text) {
  Arg a = option(id, kind);
  a.positional = true;
  a.count = Count::Required;
  return a;
}

enum class Shape : std::uint8_t {
  Leaf,     // arguments, no subcommands
  Group,    // needs one of its subcommands; given bare, answers with its short help
  Program,  // the root: its subcommand is optional
};

struct Command {
  std::string_view word;
  std::string_view about;            // one line: listings and the head of -h
  std::string_view long_about_text;  // head of --help and `help`; empty: the about
  std::span<const Arg> args;
  std::span<const Command> subcommands;
  Shape shape = Shape::Leaf;
  // When not empty, the message of every failure over a word this command does not take
  // (an extra value, an unknown option, a value given to a flag), which then quotes no
  // word at all, nor does a tip: where a secret may be among its words, the error line
  // must not carry it into transcripts and logs.
  std::string_view unquoted_refusal;

  constexpr Command long_about(std::string_view text) const {
    Command c = *this;
    c.long_about_text = text;
    return c;
  }
  constexpr Command refuses_unquoted(std::string_view text) const {
    Command c = *this;
    c.unquoted_refusal = text;
    return c;
  }
  constexpr bool takes_subcommand() const { return shape != Shape::Leaf; }
};

constexpr Command leaf(std::string_view word, std::string_view about, std::span<const Arg> args = {}) {
  Command c;
  c.word = word;
  c.about = about;
  c.args = args;
  return c;
}

constexpr Command group(std::string_view word, std::string_view about,
                        std::span<const Command> subcommands = {}) {
  Command c = leaf(word, about);
  c.subcommands = subcommands;
  c.shape = Shape::Group;
  return c;
}

constexpr Command program(std::string_view name, std::string_view about, std::span<const Arg> args,
                          std::span<const Command> subcommands) {
  Command c = leaf(name, about, args);
  c.subcommands = subcommands;
  c.shape = Shape::Program;
  return c;
}

// A chain is the commands from the root down to the one meant, root first.
using Chain = std::span<const Command* const>;

}  // namespace brx::cli::parser
