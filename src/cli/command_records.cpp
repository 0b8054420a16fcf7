/*
 * Turns the parser's Matches into typed command records, and checks that those record types agree
 * with the command tree. Conversion starts at the root: fill takes each field listed in
 * command_fields<T> by its id, and choose walks command_path one word per depth. It picks the
 * subcommand row whose position equals the alternative's index in the group's variant, recursing
 * until a leaf record is filled. check_command_records walks the same tree and types without any
 * Matches and reports, as text, each field, argument or subcommand count that does not line up,
 * since conversion relies on that pairing by position.
 */
#include "cli/command_records.hpp"

#include "cli/commands/root.hpp"
#include "cli/parser/help.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace brx::cli {
namespace {

using parser::Arg;
using parser::Command;
using parser::Count;
using parser::Kind;
using parser::Matches;
using Failure = std::unexpected<ConversionError>;

// Tells group records (a std::variant of subcommand records) from leaf records, both in convert
// and in check_node.
template <class T>
struct is_variant : std::false_type {};
template <class... A>
struct is_variant<std::variant<A...>> : std::true_type {};

// Each failure carries the matched command path, which format_conversion_failure uses to render
// the failure against that point of the tree.
ConversionError failure(ConversionError::Kind kind, std::string message, const Matches& m) {
  return {kind, std::move(message), m.command_path};
}

ConversionError missing_argument(std::string_view id, const Matches& m) {
  return failure(ConversionError::Kind::MissingArgument,
                 "the following required argument was not provided: " + std::string(id), m);
}

// Taking one field by its member type. Optional kinds and lists always succeed (an
// absent value is an absent field or an empty list); the others need a value.
template <class V>
bool assign(std::optional<V> value, V& out) {
  // False only when the matched value is absent; fill then records this field's id as missing.
  if (!value) return false;
  out = std::move(*value);
  return true;
}
bool take(const Matches& m, std::string_view id, std::string& out) { return assign(m.text(id), out); }
bool take(const Matches& m, std::string_view id, std::uint32_t& out) { return assign(m.u32(id), out); }
bool take(const Matches& m, std::string_view id, std::uint8_t& out) { return assign(m.u8(id), out); }
bool take(const Matches& m, std::string_view id, bool& out) { return assign(m.flag(id), out); }
// The optional and list overloads always return true, so they never end fill early; absence
// becomes an empty optional or an empty list.
bool take(const Matches& m, std::string_view id, std::optional<std::string>& out) {
  out = m.text(id);
  return true;
}
bool take(const Matches& m, std::string_view id, std::optional<double>& out) {
  out = m.f64(id);
  return true;
}
bool take(const Matches& m, std::string_view id, std::vector<std::string>& out) {
  out = m.texts(id);
  return true;
}
bool take(const Matches& m, std::string_view id, std::vector<std::filesystem::path>& out) {
  out = m.paths(id);
  return true;
}

// Fills every declared field of a record, in field order; the first missing value
// ends it.
template <class T>
std::expected<T, ConversionError> fill(const Matches& m) {
  // Value-initialized, so fields after a missing one keep their zero, empty or false state.
  T record{};
  std::string_view missing;
  std::apply(
      [&](const auto&... field) {
        // The && fold stops at the first take that fails; the comma expression stores that id and
        // yields false. With fields a, b, c and b absent: a is set, missing becomes "b", and c is
        // never taken.
        static_cast<void>(((take(m, field.id, record.*field.member) || (missing = field.id, false)) && ...));
      },
      command_fields<T>);
  if (!missing.empty()) return Failure(missing_argument(missing, m));
  return record;
}

// Declared ahead because convert and choose call each other for nested groups.
template <class V>
std::expected<V, ConversionError> choose(const Matches& m, const Command& node, std::size_t depth);

// A record, or for a group the variant of its subcommands' records.
template <class A>
std::expected<A, ConversionError> convert(const Matches& m, const Command& node, std::size_t depth) {
  if constexpr (is_variant<A>::value) {
    return choose<A>(m, node, depth);
  } else {
    return fill<A>(m);
  }
}

// Alternative `index` of V, from the table row of the same position.
template <class V, std::size_t... I>
std::expected<V, ConversionError> convert_alternative(std::size_t index, const Matches& m, const Command& row,
                                                      std::size_t depth, std::index_sequence<I...>) {
  using Convert = std::expected<V, ConversionError> (*)(const Matches&, const Command&, std::size_t);
  // One function pointer per alternative, expanded over I, so a runtime index reaches a
  // compile-time alternative type; index must stay below variant_size_v<V>.
  static constexpr Convert kConverts[] = {
      +[](const Matches& mm, const Command& r, std::size_t d) -> std::expected<V, ConversionError> {
        using A = std::variant_alternative_t<I, V>;
        auto a = convert<A>(mm, r, d);
        if (!a) return Failure(std::move(a.error()));
        // Built in place: a temporary V draws a false -Wmaybe-uninitialized from g++ 12 at -O3.
        return std::expected<V, ConversionError>(std::in_place, std::in_place_index<I>, std::move(*a));
      }...};
  return kConverts[index](m, row, depth);
}

// The command word at `depth` picks the first row of `node` with that word; the
// row's position is the alternative's.
template <class V>
std::expected<V, ConversionError> choose(const Matches& m, const Command& node, std::size_t depth) {
  // The path ended before a leaf was reached: a group was named without a subcommand.
  if (depth >= m.command_path.size()) {
    return Failure(
        failure(ConversionError::Kind::MissingSubcommand, "a subcommand is required but one was not provided", m));
  }
  const std::string& word = m.command_path[depth];
  // Rows past the variant's alternatives are never chosen, which keeps kConverts in bounds; their
  // words fall through to UnrecognizedSubcommand.
  const std::size_t known = std::min(node.subcommands.size(), std::variant_size_v<V>);
  for (std::size_t i = 0; i < known; ++i) {
    // The first row with the word wins; a later row with the same word is never reached.
    if (node.subcommands[i].word == word) {
      return convert_alternative<V>(i, m, node.subcommands[i], depth + 1,
                                    std::make_index_sequence<std::variant_size_v<V>>{});
    }
  }
  return Failure(failure(ConversionError::Kind::UnrecognizedSubcommand,
                         "the subcommand '" + word + "' wasn't recognized", m));
}

bool is_text(const Arg& a) { return a.kind == Kind::Text || a.kind == Kind::Choice; }
// A default makes an optional argument always present, so it may fill a plain member; without one,
// an optional member is needed.
bool always_has_value(const Arg& a) {
  return a.count == Count::Required || (a.count == Count::Optional && a.has_default);
}
bool may_be_absent(const Arg& a) { return a.count == Count::Optional && !a.has_default; }

// Whether a member of type M can hold every value the row lets through, and is
// present exactly when the row's value always is.
template <class M>
bool fits(const Arg& a) {
  // Each branch returns; a member type not listed here falls through to false, which check_field
  // reports.
  if constexpr (std::is_same_v<M, std::string>) return is_text(a) && always_has_value(a);
  if constexpr (std::is_same_v<M, std::optional<std::string>>) return is_text(a) && may_be_absent(a);
  if constexpr (std::is_same_v<M, std::uint32_t>) return a.kind == Kind::U32 && always_has_value(a);
  if constexpr (std::is_same_v<M, std::uint8_t>) return a.kind == Kind::U8 && always_has_value(a);
  if constexpr (std::is_same_v<M, std::optional<double>>) return a.kind == Kind::F64 && may_be_absent(a);
  if constexpr (std::is_same_v<M, bool>) return a.kind == Kind::Flag;
  if constexpr (std::is_same_v<M, std::vector<std::string>>) return is_text(a) && a.count == Count::Repeated;
  if constexpr (std::is_same_v<M, std::vector<std::filesystem::path>>) {
    return a.kind == Kind::Path && a.count == Count::Repeated;
  }
  return false;
}

using Problems = std::vector<std::string>;

template <class F>
void check_field(const F& field, const Command& row, std::size_t i, const std::string& path, Problems& out) {
  const std::string id(field.id);
  // Fields and arguments are paired by position, so the i-th field must name the i-th argument.
  if (i >= row.args.size()) {
    out.push_back(path + ": field '" + id + "' has no argument");
  } else if (row.args[i].id != field.id) {
    out.push_back(path + ": field '" + id + "' is bound where the argument is '" + std::string(row.args[i].id) + "'");
  } else if (!fits<typename F::Member>(row.args[i])) {
    out.push_back(path + ": field '" + id + "' cannot hold its argument's values");
  }
}

template <class T>
void check_fields(const Command& row, const std::string& path, Problems& out) {
  std::size_t i = 0;
  // The comma fold runs left to right, so i++ follows field order; afterwards, any argument at or
  // past i has no field. With 2 fields and 3 arguments, args[2] is reported.
  std::apply([&](const auto&... field) { (check_field(field, row, i++, path, out), ...); }, command_fields<T>);
  for (; i < row.args.size(); ++i) {
    out.push_back(path + ": argument '" + std::string(row.args[i].id) + "' has no field");
  }
}

template <class V>
void check_variant(const Command& row, const std::string& path, Problems& out);

template <class A>
void check_node(const Command& row, const std::string& path, Problems& out) {
  if constexpr (is_variant<A>::value) {
    if (!row.takes_subcommand()) out.push_back(path + ": a group record for a leaf");
    if (!row.args.empty()) out.push_back(path + ": a group with arguments of its own");
    check_variant<A>(row, path, out);
  } else {
    if (row.takes_subcommand()) out.push_back(path + ": a leaf record for a group");
    check_fields<A>(row, path, out);
  }
}

template <class V>
void check_variant(const Command& row, const std::string& path, Problems& out) {
  constexpr std::size_t n = std::variant_size_v<V>;
  // A count mismatch is reported, and then only positions present on both sides are compared.
  if (row.subcommands.size() != n) {
    out.push_back(path + ": " + std::to_string(row.subcommands.size()) + " subcommands for " + std::to_string(n) +
                  " records");
  }
  // The conditional skips alternatives that have no row, so a short subcommand list is never
  // indexed past its end.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((I < row.subcommands.size()
          ? check_node<std::variant_alternative_t<I, V>>(row.subcommands[I],
                                                          path + " " + std::string(row.subcommands[I].word), out)
          : void()),
     ...);
  }(std::make_index_sequence<n>{});
}

}  // namespace

std::expected<Commands, ConversionError> commands_from_matches(const Matches& matches) {
  return choose<Commands>(matches, cli_command(), 0);
}

std::expected<Cli, ConversionError> cli_from_matches(const Matches& matches) {
  // The root record's own fields come first; an empty path means no subcommand was given, and the
  // record returns as filled.
  auto cli = fill<Cli>(matches);
  if (!cli || matches.command_path.empty()) return cli;
  // Only the first variant_size rows can be converted, so only their words are looked for.
  const auto top = cli_command().subcommands.first(
      std::min(cli_command().subcommands.size(), std::variant_size_v<Commands>));
  const bool known = std::any_of(top.begin(), top.end(),
                                 [&](const Command& c) { return c.word == matches.command_path.front(); });
  // An unknown first word does not fail here; the record comes back with command left
  // value-initialized.
  if (!known) return cli;
  auto commands = commands_from_matches(matches);
  if (!commands) return Failure(std::move(commands.error()));
  cli->command = std::move(*commands);
  return cli;
}

parser::ParseFailure format_conversion_failure(const ConversionError& error) {
  return parser::format_failure(cli_command(), error.command_path, error.message);
}

// An empty result means every record matches the tree. The root is checked as the Cli leaf and as
// the Commands group separately, since check_node would refuse a group that has arguments of its
// own.
Problems check_command_records(const Command& root) {
  Problems out;
  const std::string path(root.word);
  check_fields<Cli>(root, path, out);
  check_variant<Commands>(root, path, out);
  return out;
}

}  // namespace brx::cli
