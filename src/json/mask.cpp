#include "json/mask.hpp"

#include "util/text.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace brx::json {
namespace {

// What an invalid byte reads as: no code point, so no character of a secret (always
// valid UTF-8) ever matches it.
constexpr char32_t kNoChar = 0x110000;

// A sequence to find, with its prefix function: how far a partial match falls back, so
// that one pass finds every occurrence, overlapping ones included, and ends knowing how
// much of the sequence's beginning the text ends with. States fit 32 bits: a secret is
// read under a cap far below that.
template <class Char>
class Pattern {
 public:
  explicit Pattern(std::basic_string<Char> s) : s_(std::move(s)), fallback_(s_.size(), 0) {
    for (std::size_t i = 1; i < s_.size(); ++i) {
      std::uint32_t k = fallback_[i - 1];
      while (k > 0 && s_[i] != s_[k]) k = fallback_[k - 1];
      if (s_[i] == s_[k]) ++k;
      fallback_[i] = k;
    }
  }
  const std::basic_string<Char>& text() const { return s_; }
  std::size_t size() const { return s_.size(); }
  // The state after x, and whether a whole occurrence ends with it.
  std::pair<std::uint32_t, bool> step(std::uint32_t q, Char x) const {
    while (q > 0 && s_[q] != x) q = fallback_[q - 1];
    if (s_[q] == x) ++q;
    if (q == s_.size()) return {fallback_[q - 1], true};
    return {q, false};
  }

 private:
  std::basic_string<Char> s_;
  std::vector<std::uint32_t> fallback_;
};

// A secret is found as its bytes, and as its characters read back from whatever
// spelling a printed text gives each of them (see `spelt`).
struct Secret {
  Pattern<char> bytes;
  Pattern<char32_t> chars;
  std::size_t edge_bytes;  // the bytes of its first kMaxEdgeChars + 1 characters
  std::size_t run_chars;   // the shortest run of its first characters masked wherever it stands
  std::size_t run_bytes;   // and the bytes that spell them

  // Whether the first q bytes of the secret hold a run to mask and end with a whole
  // character, as the bytes of a text it stands in then do too.
  bool ends_run(std::uint32_t q) const {
    return q >= run_bytes && (q == bytes.size() || (static_cast<unsigned char>(bytes.text()[q]) & 0xC0) != 0x80);
  }
};

std::vector<Secret>& secrets() {
  static std::vector<Secret> all;
  return all;
}

// One character of a text and the bytes that spell it.
struct Unit {
  std::size_t size;
  char32_t ch;
};

constexpr long kCutShort = -1, kNotHex = -2;

// Four hexadecimal digits at s[at], of either case.
long hex4(std::string_view s, std::size_t at) {
  long v = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    if (i >= s.size()) return kCutShort;
    const int d = text::hex_digit(s[i]);
    if (d < 0) return kNotHex;
    v = v * 16 + d;
  }
  return v;
}

bool is_high_surrogate(long v) { return v >= 0xD800 && v <= 0xDBFF; }
bool is_low_surrogate(long v) { return v >= 0xDC00 && v <= 0xDFFF; }

std::optional<Unit> spelt_otherwise(std::string_view s, bool more);

// The escapes a printed text can hold a secret's character in, read back: those of any
// JSON writer (the short ones, \/ among them, and \u with four hexadecimal digits of
// either case, a pair of them for a character past U+FFFF), because an answer echoes
// the request through one and is printed as it came; and those of text::debug_quote
// (\0 and \u{...}), because a reading failure quotes the value it was given. A
// backslash that starts none of them is itself. Read greedily from the text's start,
// as a JSON reader reads it. With more to come, none while the escape is cut short.
// The common case, ASCII as itself, is kept apart to be inlined where it is read.
inline std::optional<Unit> spelt(std::string_view s, bool more) {
  const auto c = static_cast<unsigned char>(s[0]);
  if (c < 0x80 && c != '\\') return Unit{1, c};
  return spelt_otherwise(s, more);
}

std::optional<Unit> spelt_otherwise(std::string_view s, bool more) {
  if (const auto c = static_cast<unsigned char>(s[0]); c >= 0x80) {
    const std::size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (s.size() < want && more) return std::nullopt;
    const auto [cp, n] = text::decode_utf8(s, 0);
    return n == 1 ? Unit{1, kNoChar} : Unit{n, cp};
  }
  const std::optional<Unit> itself = Unit{1, '\\'};
  const std::optional<Unit> cut_short = more ? std::nullopt : itself;
  if (s.size() < 2) return cut_short;
  switch (s[1]) {
    case '"':
    case '\\':
    case '/': return Unit{2, static_cast<char32_t>(s[1])};
    case 'b': return Unit{2, '\b'};
    case 'f': return Unit{2, '\f'};
    case 'n': return Unit{2, '\n'};
    case 'r': return Unit{2, '\r'};
    case 't': return Unit{2, '\t'};
    case '0': return Unit{2, 0};
    case 'u': break;
    default: return itself;
  }
  if (s.size() < 3) return cut_short;
  if (s[2] == '{') {
    char32_t v = 0;
    for (std::size_t i = 3;; ++i) {
      if (i == s.size()) return cut_short;
      const int d = text::hex_digit(s[i]);
      if (d >= 0 && i < 9) {
        v = v * 16 + static_cast<char32_t>(d);
        continue;
      }
      if (s[i] == '}' && i > 3 && v <= 0x10FFFF && !is_high_surrogate(v) && !is_low_surrogate(v)) return Unit{i + 1, v};
      return itself;
    }
  }
  const long high = hex4(s, 2);
  if (high == kCutShort) return cut_short;
  if (high == kNotHex || is_low_surrogate(high)) return itself;
  if (!is_high_surrogate(high)) return Unit{6, static_cast<char32_t>(high)};
  for (std::size_t i = 6; i < 8; ++i) {
    if (i == s.size()) return cut_short;
    if (s[i] != "\\u"[i - 6]) return itself;
  }
  const long low = hex4(s, 8);
  if (low == kCutShort) return cut_short;
  if (!is_low_surrogate(low)) return itself;
  return Unit{12, static_cast<char32_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00))};
}

// Whether the text holds anything of the secret to mask. Most texts hold nothing, and
// this answers with nothing kept but two states.
bool holds(const Secret& secret, std::string_view text) {
  std::uint32_t q = 0;
  for (const char c : text) {
    const auto [next, whole] = secret.bytes.step(q, c);
    if (whole || next >= secret.run_bytes) return true;
    q = next;
  }
  if (q >= secret.edge_bytes) return true;
  // Without a backslash every character stands as its bytes, found above.
  if (text.find('\\') == std::string_view::npos) return false;
  q = 0;
  for (std::size_t at = 0; at < text.size();) {
    auto u = spelt(text.substr(at), true);
    if (!u) {
      // The text ends inside an escape: what came before it shows.
      if (q > kMaxEdgeChars) return true;
      u = spelt(text.substr(at), false);
    }
    at += u->size;
    const auto [next, whole] = secret.chars.step(q, u->ch);
    if (whole || next >= secret.run_chars) return true;
    q = next;
  }
  return q > kMaxEdgeChars;
}

// Masking as one pass that reaches the text that repeating it would: the output is kept
// as a stack with the matchers' state before each byte and each character, so that when
// a covered stretch becomes a mask, what follows it is read again after the mask from
// the state before the stretch. A secret that holds the mask is then found wherever the
// mask joins its neighbours into it anew. Each stretch masked takes more bytes off the
// stack than are read again, so the work stays linear in the text. Nor does it grow with
// a secret's length: what is read again after a stretch is the mask and the partial
// matches still open past its end, shorter than a run that is masked, while a stretch is
// at least such a run.
class Masking {
 public:
  explicit Masking(const std::vector<Secret>& all)
      : secrets_(all),
        recombines_(std::ranges::any_of(all, [](const Secret& s) { return s.bytes.text().find(kMask[0]) != std::string::npos; })),
        byte_q_(all.size(), std::vector<std::uint32_t>(1, 0)),
        char_q_(all.size(), std::vector<std::uint32_t>(1, 0)) {}

  std::string run(std::string_view text) {
    done_.reserve(text.size());
    std::size_t next = 0;
    for (;;) {
      if (!again_.empty()) {
        const char c = again_.back();
        again_.pop_back();
        push(c);
      } else if (next < text.size()) {
        push(text[next++]);
      } else if (!finish()) {
        return std::move(done_.append(out_));
      }
    }
  }

 private:
  void push(char c) {
    out_.push_back(c);
    for (std::size_t s = 0; s < secrets_.size(); ++s) {
      const auto [q, whole] = secrets_[s].bytes.step(byte_q_[s].back(), c);
      byte_q_[s].push_back(q);
      if (whole) cover(out_.size() - secrets_[s].bytes.size(), out_.size());
      if (secrets_[s].ends_run(q)) cover(out_.size() - q, out_.size());
    }
    read_chars(true);
    if (run_ && earliest_start() > run_->second) close_run();
    settle();
  }

  void read_chars(bool more) {
    while (frontier_ < out_.size()) {
      const auto unit = spelt(std::string_view(out_).substr(frontier_), more);
      if (!unit) return;
      char_at_.push_back(frontier_);
      frontier_ += unit->size;
      for (std::size_t s = 0; s < secrets_.size(); ++s) {
        const auto [q, whole] = secrets_[s].chars.step(char_q_[s].back(), unit->ch);
        char_q_[s].push_back(q);
        if (whole) cover(char_at_[char_at_.size() - secrets_[s].chars.size()], frontier_);
        if (q >= secrets_[s].run_chars) cover(char_at_[char_at_.size() - q], frontier_);
      }
    }
  }

  // Stretches that overlap or touch are one; so are two that a partial match still
  // spans when the second is found, which masks the few bytes between them too.
  void cover(std::size_t begin, std::size_t end) {
    if (run_) {
      run_->first = std::min(run_->first, begin);
      run_->second = std::max(run_->second, end);
    } else {
      run_.emplace(begin, end);
    }
  }

  // Where the earliest occurrence still possible would begin.
  std::size_t earliest_start() const {
    std::size_t earliest = frontier_;
    for (std::size_t s = 0; s < secrets_.size(); ++s) {
      earliest = std::min<std::size_t>(earliest, out_.size() - byte_q_[s].back());
      if (const std::uint32_t q = char_q_[s].back(); q > 0) earliest = std::min(earliest, char_at_[char_at_.size() - q]);
    }
    return earliest;
  }

  // The first byte of the character whose spelling holds the byte at `at`.
  std::size_t char_start(std::size_t at) const {
    return at >= frontier_ ? frontier_ : *(std::ranges::upper_bound(char_at_, at) - 1);
  }

  void close_run() {
    // A stretch begins with a whole character: the characters before it are then read
    // as they were, the mask after them continuing no escape.
    const std::size_t begin = char_start(run_->first), end = run_->second;
    run_.reset();
    again_.append(out_.rbegin(), out_.rend() - static_cast<std::ptrdiff_t>(end));
    again_.append(kMask.rbegin(), kMask.rend());
    out_.resize(begin);
    for (auto& q : byte_q_) q.resize(begin + 1);
    while (!char_at_.empty() && char_at_.back() >= begin) {
      char_at_.pop_back();
      for (auto& q : char_q_) q.pop_back();
    }
    frontier_ = begin;
  }

  // When no secret holds the mask's character, no mask joins anything into a secret, and
  // nothing before the earliest occurrence still possible changes any more: it is set
  // aside with the states kept for it, so that they stay few however long the text. Not
  // while a mask is still to be read again: the states from before its stretch reach
  // further back until it ends them.
  void settle() {
    static constexpr std::size_t kAtLeast = 64 * 1024;
    if (recombines_ || run_ || !again_.empty() || out_.size() < kAtLeast) return;
    std::size_t keep_from = earliest_start();
    // Moving the rest down costs no more than what is set aside.
    if (keep_from < kAtLeast / 2 || keep_from < out_.size() - keep_from) return;
    keep_from = char_start(keep_from);
    const auto chars = static_cast<std::ptrdiff_t>(std::ranges::lower_bound(char_at_, keep_from) - char_at_.begin());
    done_.append(out_, 0, keep_from);
    out_.erase(0, keep_from);
    for (auto& q : byte_q_) q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(keep_from));
    char_at_.erase(char_at_.begin(), char_at_.begin() + chars);
    for (auto& at : char_at_) at -= keep_from;
    for (auto& q : char_q_) q.erase(q.begin(), q.begin() + chars);
    frontier_ -= keep_from;
  }

  // At the text's end: a secret cut off there is masked once more than kMaxEdgeChars of
  // its characters show. False when the text is done.
  bool finish() {
    const auto cover_cut_chars = [this] {
      for (std::size_t s = 0; s < secrets_.size(); ++s) {
        if (const std::uint32_t q = char_q_[s].back(); q > kMaxEdgeChars) cover(char_at_[char_at_.size() - q], out_.size());
      }
    };
    // The text may end inside an escape: what came before it shows.
    if (frontier_ < out_.size()) cover_cut_chars();
    read_chars(false);
    cover_cut_chars();
    for (std::size_t s = 0; s < secrets_.size(); ++s) {
      if (const std::uint32_t q = byte_q_[s].back(); q >= secrets_[s].edge_bytes) cover(out_.size() - q, out_.size());
    }
    if (!run_) return false;
    close_run();
    return true;
  }

  const std::vector<Secret>& secrets_;
  const bool recombines_;
  std::string done_;  // the output's beginning, which no more masking can change
  std::string out_;   // the rest, the stack
  std::vector<std::vector<std::uint32_t>> byte_q_;  // per secret: the state before each byte of out_, and after it
  std::vector<std::size_t> char_at_;                // where each character read so far begins in out_
  std::vector<std::vector<std::uint32_t>> char_q_;  // per secret: the state before each character, and after it
  std::size_t frontier_ = 0;                        // out_ before this is read as characters
  std::optional<std::pair<std::size_t, std::size_t>> run_;  // the covered stretch being gathered
  std::string again_;  // bytes to take before the rest of the text, the next one last
};

void add_secret(std::string_view secret) {
  if (std::ranges::any_of(secrets(), [&](const Secret& s) { return s.bytes.text() == secret; })) return;
  const std::size_t run_chars = std::max(kMinMaskedChars, (text::char_count(secret) + 1) / 2);
  std::u32string chars;
  std::size_t edge_bytes = 0, run_bytes = 0;
  for (std::size_t i = 0; i < secret.size();) {
    const auto [cp, n] = text::decode_utf8(secret, i);
    chars.push_back(cp);
    i += n;
    if (chars.size() == kMaxEdgeChars + 1) edge_bytes = i;
    if (chars.size() == run_chars) run_bytes = i;
  }
  secrets().push_back(
      Secret{Pattern<char>(std::string(secret)), Pattern<char32_t>(std::move(chars)), edge_bytes, run_chars, run_bytes});
}

}  // namespace

void mask_in_output(std::string_view secret) {
  // A token stored with blanks around it (a file edited by hand) is sent as stored, but
  // a server that reads it trims them, and echoes what it read. The trimmed form alone
  // is the secret: every occurrence of the stored form holds it, while the blanks are
  // no secret, and a text ending with them must not read as the token's beginning.
  const std::string_view trimmed = text::trim(secret);
  if (text::char_count(trimmed) < kMinMaskedChars) return;
  add_secret(trimmed);
}

std::optional<std::string> masked(std::string_view text) {
  const auto& all = secrets();
  if (std::ranges::none_of(all, [&](const Secret& s) { return holds(s, text); })) return std::nullopt;
  return Masking(all).run(text);
}

}  // namespace brx::json
