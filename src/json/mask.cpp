#include "json/mask.hpp"

#include "util/text.hpp"

#include <utility>
#include <vector>

namespace brx::json {
namespace {

// A secret with its prefix function: how far a partial match falls back, so that
// one pass over a text finds every occurrence, overlapping ones included, and ends
// knowing how much of the secret's beginning the text ends with.
struct Secret {
  std::string text;
  std::vector<std::size_t> fallback;
};

std::vector<Secret>& secrets() {
  static std::vector<Secret> all;
  return all;
}

std::vector<std::size_t> prefix_function(std::string_view s) {
  std::vector<std::size_t> pi(s.size(), 0);
  for (std::size_t i = 1; i < s.size(); ++i) {
    std::size_t k = pi[i - 1];
    while (k > 0 && s[i] != s[k]) k = pi[k - 1];
    if (s[i] == s[k]) ++k;
    pi[i] = k;
  }
  return pi;
}

// One pass for one secret; none when nothing was found.
std::optional<std::string> mask_once(std::string_view text, const Secret& secret) {
  const std::string_view t = secret.text;
  std::optional<std::string> out;
  std::size_t copied = 0;  // text before this is in `out`
  std::size_t run_begin = 0, run_end = 0;  // the covered run being gathered; empty when equal
  const auto close_run = [&] {
    if (run_begin == run_end) return;
    if (!out) out.emplace();
    out->append(text.substr(copied, run_begin - copied)).append(kMask);
    copied = run_end;
    run_begin = run_end = 0;
  };
  const auto cover = [&](std::size_t begin, std::size_t end) {
    if (run_begin != run_end && begin <= run_end) {
      run_end = end;
      return;
    }
    close_run();
    run_begin = begin;
    run_end = end;
  };
  std::size_t q = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    while (q > 0 && text[i] != t[q]) q = secret.fallback[q - 1];
    if (text[i] == t[q]) ++q;
    if (q == t.size()) {
      cover(i + 1 - t.size(), i + 1);
      q = secret.fallback[q - 1];
    }
  }
  if (q > 0 && text::char_count(t.substr(0, q)) >= kMinMaskedChars) cover(text.size() - q, text.size());
  close_run();
  if (out) out->append(text.substr(copied));
  return out;
}

}  // namespace

void mask_in_output(std::string_view secret) {
  if (text::char_count(secret) < kMinMaskedChars) return;
  for (const Secret& s : secrets()) {
    if (s.text == secret) return;
  }
  secrets().push_back(Secret{std::string(secret), prefix_function(secret)});
}

std::optional<std::string> masked(std::string_view text) {
  std::optional<std::string> out;
  // A secret that holds the mask itself may be put together anew by masking around
  // it; every pass that finds something shortens the text, so this ends.
  for (bool changed = true; changed;) {
    changed = false;
    for (const Secret& s : secrets()) {
      if (auto m = mask_once(out ? std::string_view(*out) : text, s)) {
        out = std::move(m);
        changed = true;
      }
    }
  }
  return out;
}

}  // namespace brx::json
