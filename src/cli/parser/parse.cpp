/*
 * Parses the argument words against the command tree in one left-to-right pass. Parser keeps the
 * chain of commands entered so far, root first. run() sorts each word into a separator, long
 * option, short option, subcommand word or positional, and hands it to a method that stores into
 * Matches or returns an outcome that ends the pass. Options are looked up at the end of the chain
 * through find_option. Once every word is consumed, finish() checks groups and required arguments
 * and fills in flags, lists and defaults.
 */
#include "cli/parser/parse.hpp"

#include "cli/parser/help.hpp"
#include "cli/parser/values.hpp"
#include "json/format.hpp"

#include <algorithm>
#include <set>
#include <vector>

namespace brx::cli::parser {
namespace {

// Decides whether the next word may serve as an option's value; a lone "-" counts as dash-led
// here, so it is never taken as a separate value.
bool begins_with_dash(std::string_view s) { return !s.empty() && s.front() == '-'; }

std::string in_quotes(std::string_view s) { return '\'' + shown_value(s) + '\''; }

// The options valid at the end of the chain: its last command's, then globals from nearer to farther up.
template <class Pred>
const Arg* find_option(Chain chain, Pred pred) {
  if (chain.empty()) return nullptr;
  for (const Arg& a : chain.back()->args) {
    if (!a.positional && pred(a)) return &a;
  }
  // Starts one past the last command, so with only the root in the chain this loop runs zero
  // times. An ancestor's non-global option is never matched, so after a subcommand word it is
  // reported as unknown.
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
    for (const Arg& a : (*it)->args) {
      if (a.global && !a.positional && pred(a)) return &a;
    }
  }
  return nullptr;
}

std::string invalid_utf8(std::string_view tok) { return "invalid UTF-8 was detected in argument " + in_quotes(tok); }

// Holds the state of one pass and is run once per parse, since finish() moves Matches out.
class Parser {
 public:
  Parser(const Command& root, std::span<const std::string> args) : args_(args) { chain_.push_back(&root); }

  ParseOutcome run() {
    // Each word is checked for UTF-8 before it is sorted, so a bad word fails even after "--". The
    // order of the tests matters: positional_only_ comes first, so a second "--" becomes a value,
    // and the size guards keep "--" and a lone "-" out of the option branches.
    for (i_ = 0; i_ < args_.size(); ++i_) {
      const std::string& tok = args_[i_];
      if (!json::is_valid_utf8(tok)) return fail(invalid_utf8(tok));
      std::optional<ParseOutcome> out;
      if (positional_only_) {
        out = positional(tok);
      } else if (tok == "--") {
        positional_only_ = true;
      } else if (tok.size() > 2 && tok.starts_with("--")) {
        out = long_option(tok);
      } else if (tok.size() > 1 && tok.front() == '-') {
        out = short_option(tok);
      } else if (current().takes_subcommand()) {
        out = word(tok);
      } else {
        out = positional(tok);
      }
      if (out) return std::move(*out);
    }
    return finish();
  }

 private:
  const Command& current() const { return *chain_.back(); }

  // Renders against the current chain, so the usage shown is that of the deepest command entered
  // so far.
  ParseOutcome fail(std::string_view message, std::string_view tip = {}) const {
    return ParseFailure{render_failure(chain_, message, tip)};
  }

  // A failure over a word the current command does not take, told in its own words
  // when it has them.
  ParseOutcome refuse(std::string_view message, std::string_view tip = {}) const {
    if (const std::string_view own = current().unquoted_refusal; !own.empty()) return fail(own);
    return fail(message, tip);
  }

  std::optional<ParseOutcome> store(const Arg& a, Value v) {
    // seen_ holds the ids of non-repeated arguments already given, so a second occurrence fails
    // here even with the same value; repeated arguments bypass the set and accumulate.
    if (a.count != Count::Repeated && !seen_.insert(std::string(a.id)).second) {
      return fail("the argument '" + arg_display(a) + "' cannot be used multiple times");
    }
    if (a.count == Count::Repeated) {
      // Repeated arguments are texts or paths (the tree check holds the tables to that).
      if (auto* t = std::get_if<std::string>(&v)) m_.append(a.id, std::move(*t));
    } else {
      m_.set(a.id, std::move(v));
    }
    return std::nullopt;
  }

  std::optional<ParseOutcome> store_text(const Arg& a, std::string_view text) {
    auto v = read_value(a, text);
    if (!v) return fail("invalid value " + in_quotes(text) + " for '" + arg_display(a) + "': " + v.error());
    return store(a, std::move(*v));
  }

  std::optional<ParseOutcome> long_option(const std::string& tok) {
    const auto eq = tok.find('=');
    // Example: "--page=3" has eq at 6, so name is "page" (length eq - 2) and the inline value is
    // "3"; "--page=" yields an empty inline value that is still read through the kind.
    const std::string_view name = std::string_view(tok).substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const std::optional<std::string_view> inline_value =
        eq == std::string::npos ? std::nullopt : std::optional(std::string_view(tok).substr(eq + 1));
    const Arg* a = find_long_option(chain_, name);
    // '--help' is answered only when no option in the chain is named "help".
    if (a == nullptr && name == "help") {
      if (inline_value) return refuse("unexpected value " + in_quotes(*inline_value) + " for '--help' found; no more were expected");
      return HelpRequest{render_help(chain_, true)};
    }
    if (a == nullptr) return unknown("--" + std::string(name));
    if (a->kind == Kind::Flag) {
      if (inline_value) {
        return refuse("unexpected value " + in_quotes(*inline_value) + " for '" + arg_display(*a) +
                      "' found; no more were expected");
      }
      return store(*a, true);
    }
    if (inline_value) return store_text(*a, *inline_value);
    if (i_ + 1 < args_.size() && !begins_with_dash(args_[i_ + 1])) {
      // Advancing i_ here makes the loop's own increment step past the consumed value, which needs
      // its own UTF-8 check because run() never sees it.
      const std::string& value = args_[++i_];
      if (!json::is_valid_utf8(value)) return fail(invalid_utf8(value));
      return store_text(*a, value);
    }
    std::string tip;
    // The word that follows is not taken: a command that shows none gets no tip.
    if (i_ + 1 < args_.size() && args_[i_ + 1] != "--" && current().unquoted_refusal.empty()) {
      tip = "tip: to pass " + in_quotes(args_[i_ + 1]) + " as the value, use '--" + long_name(*a) + "=" +
            shown_value(args_[i_ + 1]) + "'";
    }
    return fail("a value is required for '" + arg_display(*a) + "' but none was supplied", tip);
  }

  std::optional<ParseOutcome> short_option(const std::string& tok) {
    // Only two-character words are looked up, so bundled letters such as "-ab" are reported as
    // unknown; '-h' means help only when no flag in the chain claims 'h'.
    const Arg* a = tok.size() == 2 ? find_short_option(chain_, tok[1]) : nullptr;
    if (a == nullptr && tok == "-h") return HelpRequest{render_help(chain_, false)};
    if (a == nullptr) return unknown(tok);
    // Short names are only given to flags (the tree check holds the tables to that).
    if (a->kind != Kind::Flag) return fail("a value is required for '" + arg_display(*a) + "' but none was supplied");
    return store(*a, true);
  }

  ParseOutcome unknown(const std::string& shown) const {
    std::string tip;
    // The '--' tip is offered only when the current command declares a positional argument to
    // receive the value.
    const bool takes_positional =
        std::any_of(current().args.begin(), current().args.end(), [](const Arg& a) { return a.positional; });
    if (takes_positional) tip = "tip: to pass " + in_quotes(shown) + " as a value, use '-- " + shown_value(shown) + "'";
    return refuse("unexpected argument " + in_quotes(shown) + " found", tip);
  }

  std::optional<ParseOutcome> word(const std::string& tok) {
    if (tok == "help") return help_subcommand();
    const Command* sub = find_subcommand(current(), tok);
    if (sub == nullptr) return fail("unrecognized subcommand " + in_quotes(tok));
    chain_.push_back(sub);
    m_.command_path.push_back(tok);
    // entered_at_ marks the word after the last command word, which finish() compares with the
    // word count to tell a bare group; positional slots restart for the new command.
    entered_at_ = i_ + 1;
    next_positional_ = 0;
    return std::nullopt;
  }

  ParseOutcome help_subcommand() {
    std::vector<const Command*> target = chain_;
    // Treats the remaining words as command words from the current chain, storing nothing; an
    // option, or any word under a command without subcommands, fails.
    for (std::size_t k = i_ + 1; k < args_.size(); ++k) {
      const std::string& tok = args_[k];
      const Chain at(target);
      if (!json::is_valid_utf8(tok)) return ParseFailure{render_failure(at, invalid_utf8(tok))};
      if (begins_with_dash(tok) || !target.back()->takes_subcommand()) {
        if (const std::string_view own = target.back()->unquoted_refusal; !own.empty()) {
          return ParseFailure{render_failure(at, own)};
        }
        return ParseFailure{render_failure(at, "unexpected argument " + in_quotes(tok) + " found")};
      }
      // Only a final "help" (as in "help help") asks for the help command's own help; elsewhere
      // "help" is looked up like any word.
      if (tok == "help" && k + 1 == args_.size()) return HelpRequest{render_help_command_help(at)};
      const Command* sub = find_subcommand(*target.back(), tok);
      if (sub == nullptr) return ParseFailure{render_failure(at, "unrecognized subcommand " + in_quotes(tok))};
      target.push_back(sub);
    }
    return HelpRequest{render_help(target, true)};
  }

  std::optional<ParseOutcome> positional(const std::string& tok) {
    // n counts positional arguments in declaration order, skipping those already filled. A single
    // one advances next_positional_, a repeated one does not, so with <A> <B>... the first word
    // fills A and every later one is appended to B.
    std::size_t n = 0;
    for (const Arg& a : current().args) {
      if (!a.positional) continue;
      if (n++ < next_positional_) continue;
      if (a.count != Count::Repeated) ++next_positional_;
      return store_text(a, tok);
    }
    return refuse("unexpected argument " + in_quotes(tok) + " found");
  }

  ParseOutcome finish() {
    const Command& c = current();
    if (c.shape == Shape::Group) {
      // Example: with no words at all, entered_at_ and the size are both 0, so the root group
      // returns its short help; a lone "--pretty" leaves entered_at_ at 0 against a size of 1 and
      // fails for the missing subcommand.
      if (entered_at_ == args_.size()) return BareGroup{render_help(chain_, false)};
      std::string words;
      for (const Command& sub : c.subcommands) words += std::string(words.empty() ? "" : ", ") + std::string(sub.word);
      words += std::string(words.empty() ? "" : ", ") + "help";
      std::string path;
      for (const Command* x : chain_) path += std::string(path.empty() ? "" : " ") + std::string(x->word);
      return fail("'" + path + "' requires a subcommand but one was not provided", "  [subcommands: " + words + "]");
    }
    std::vector<std::string> missing;
    for (const Command* x : chain_) {
      for (const Arg& a : x->args) {
        // Required arguments are gathered across the whole chain and reported in one message, in
        // chain and declaration order.
        if (a.count == Count::Required && !m_.contains(a.id)) missing.push_back(arg_display(a));
      }
    }
    if (!missing.empty()) {
      std::string list;
      for (const auto& s : missing) list += (list.empty() ? "" : ", ") + s;
      return fail(std::string(missing.size() == 1 ? "the following required argument was not provided: "
                                                   : "the following required arguments were not provided: ") +
                  list);
    }
    // Filling runs only after the required check; a default text that fails its kind's reading
    // fails the parse even though the user gave nothing.
    for (const Command* x : chain_) {
      for (const Arg& a : x->args) {
        if (m_.contains(a.id)) continue;
        if (a.kind == Kind::Flag) {
          m_.set(a.id, false);
        } else if (a.count == Count::Repeated) {
          m_.set(a.id, std::vector<std::string>{});
        } else if (a.has_default) {
          auto v = read_value(a, a.default_text);
          if (!v) {
            return fail("invalid default value " + in_quotes(a.default_text) + " for '" + arg_display(a) + "': " + v.error());
          }
          m_.set(a.id, std::move(*v));
        }
      }
    }
    return std::move(m_);
  }

  std::span<const std::string> args_;
  std::vector<const Command*> chain_;
  Matches m_;
  std::set<std::string, std::less<>> seen_;
  std::size_t i_ = 0;
  std::size_t entered_at_ = 0;
  std::size_t next_positional_ = 0;
  bool positional_only_ = false;
};

}  // namespace

ParseOutcome parse(const Command& root, std::span<const std::string> args) { return Parser(root, args).run(); }

// The word is compared byte for byte; the first match in table order wins.
const Command* find_subcommand(const Command& command, std::string_view word) {
  auto it = std::find_if(command.subcommands.begin(), command.subcommands.end(),
                         [&](const Command& x) { return x.word == word; });
  return it == command.subcommands.end() ? nullptr : &*it;
}

const Arg* find_long_option(Chain chain, std::string_view name) {
  return find_option(chain, [&](const Arg& a) { return long_name(a) == name; });
}

const Arg* find_short_option(Chain chain, char letter) {
  return find_option(chain, [&](const Arg& a) { return a.short_name == letter; });
}

}  // namespace brx::cli::parser
