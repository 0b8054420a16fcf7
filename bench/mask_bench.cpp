// Masks the token in texts of the sizes printed output can reach, and prints the time of each
// and the peak memory so far: a text with nothing to mask; one that echoes the token
// JSON-escaped over and over; texts full of runs of the token's first characters, each one
// short of being masked or just long enough, for a token of a usual length and for one at
// the cap; and, for a token that holds the mask, texts that nest it so that every mask put
// in joins its neighbours into the token again.
//   build/bench/brx_bench_mask [nested-bytes ...]   (default: 256000 1048576)
#include "json/mask.hpp"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Taking the token out of the middle leaves it whole again, one level further out.
std::string nested(std::size_t bytes) {
  const std::string left = "ab", right = "cd-star";
  const std::size_t levels = bytes / (left.size() + right.size());
  std::string out;
  out.reserve(bytes + 16);
  for (std::size_t i = 0; i < levels; ++i) out += left;
  out += "***";
  for (std::size_t i = 0; i < levels; ++i) out += right;
  return out;
}

std::string repeated(const std::string& piece, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out += piece;
  return out;
}

void time_case(const char* name, const std::string& text) {
  const auto t0 = std::chrono::steady_clock::now();
  const auto m = brx::json::masked(text);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%-40s %9zu bytes -> %9zu bytes  %8.3f s  peak RSS so far %6.1f MiB\n", name, text.size(),
              m ? m->size() : text.size(), s, static_cast<double>(usage.ru_maxrss) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {256000, 1048576};

  // A token like those the platform issues first: masking it keeps few states, which a
  // token holding the mask, registered after, would not allow.
  brx::json::mask_in_output("AbC/dEf+GhI/jKl=mno0");
  time_case("nothing to mask", repeated("plain text, a \\\"quote\\\" and \\u00e9 ", 10u << 20));
  time_case("the token JSON-escaped, again and again", repeated(R"({"detail":"Bearer AbC\/dEf+GhI\/jKl=mno0"} )", 10u << 20));
  // Its first ten characters are masked wherever they stand, nine are not. The token at
  // the end has the whole text read by the masking pass.
  const std::string at_end = " AbC/dEf+GhI/jKl=mno0";
  time_case("nine first characters, again and again", repeated("AbC/dEf+G", 10u << 20) + at_end);
  time_case("nine, JSON-escaped, again and again", repeated(R"(AbC\/dEf+G)", 10u << 20) + at_end);
  time_case("ten first characters, each masked", repeated("AbC/dEf+Gh ", 10u << 20));
  // A token at the cap, which repeats itself: a run of its first characters costs no more
  // for each character than one of a short token's.
  const std::string longest = repeated("zYx-WvU+tSr=QpO_", 64 * 1024).substr(0, 64 * 1024);
  brx::json::mask_in_output(longest);
  time_case("half of a 64 KiB token less one, again", repeated(longest.substr(0, 32 * 1024 - 1) + " ", 10u << 20) + at_end);
  time_case("half of a 64 KiB token, each masked", repeated(longest.substr(0, 32 * 1024) + " ", 10u << 20));
  brx::json::mask_in_output("ab***cd-star");
  for (const std::size_t bytes : sizes) time_case("a token holding the mask, nested", nested(bytes));
  return 0;
}
