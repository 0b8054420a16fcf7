#pragma once
// What a parse of the command line yields.
#include "cli/parser/values.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brx::cli::parser {

// A successful parse: the command words below the root, in order (empty when no
// command word was given), and the values of every argument of the commands on
// that path, by id. Flags and defaulted arguments of those commands always have a
// value; optional ones only when given; repeated ones always (an empty list when
// absent). An accessor answers nothing for an id without a value or of another kind.
class Matches {
 public:
  std::vector<std::string> command_path;  // {"strategy", "list"}

  bool contains(std::string_view id) const { return values_.find(id) != values_.end(); }
  std::optional<bool> flag(std::string_view id) const;
  std::optional<std::string> text(std::string_view id) const;  // Text and Choice kinds
  std::optional<std::uint32_t> u32(std::string_view id) const;
  std::optional<std::uint8_t> u8(std::string_view id) const;
  std::optional<double> f64(std::string_view id) const;
  std::optional<std::filesystem::path> path(std::string_view id) const;
  std::vector<std::string> texts(std::string_view id) const;
  std::vector<std::filesystem::path> paths(std::string_view id) const;

  // Filled in by the parser.
  void set(std::string_view id, Value v) { values_.insert_or_assign(std::string(id), std::move(v)); }
  void append(std::string_view id, std::string text);  // to the list of a repeated argument
  const Value* find(std::string_view id) const;

 private:
  std::map<std::string, Value, std::less<>> values_;
};

// `-h`, `--help` or the `help` subcommand: the rendered help, for standard output.
struct HelpRequest {
  std::string text;
};

// A group given with no arguments at all: its short help, whose first line is the
// group's about.
struct BareGroup {
  std::string text;
};

// Every other failure: the rendered error text. Its first line names the fault on
// its own ("error: unexpected argument '--x' found"); usage and tips follow.
struct ParseFailure {
  std::string text;
};

using ParseOutcome = std::variant<Matches, HelpRequest, BareGroup, ParseFailure>;

// The text up to the first line feed, without it and without a carriage return
// right before it; the whole text when it has no line feed.
std::string_view first_line(std::string_view text);

}  // namespace brx::cli::parser
