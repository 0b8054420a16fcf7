/*
 * Builds and recognises temporary names made of the target, ".tmp.", a decimal process number, a
 * dot and sixteen lower-case hex digits. Both functions use the same two constants, so the names
 * they make and the names they accept stay matched.
 */
#include "platform/temp_names.hpp"

#include "platform/random.hpp"

#include <cstdint>
#include <cstdio>

namespace brx::platform {
namespace {

constexpr std::string_view kTempInfix = ".tmp.";
constexpr std::size_t kTempRandomDigits = 16;

}  // namespace

std::filesystem::path unique_temp_path(const std::filesystem::path& target, unsigned long process) {
  char suffix[48];
  // %0*llx pads the random value to 16 lower-case digits; for example, process 42 gives
  // ".tmp.42.000000000000abcd". The longest suffix, 42 characters plus its terminator, fits in the
  // buffer.
  std::snprintf(suffix, sizeof suffix, "%.*s%lu.%0*llx", static_cast<int>(kTempInfix.size()), kTempInfix.data(),
                process, static_cast<int>(kTempRandomDigits),
                static_cast<unsigned long long>(random_between(0, UINT64_MAX)));
  std::filesystem::path p = target;
  p += suffix;
  return p;
}

bool is_temp_name_of(std::string_view entry, std::string_view target_name) {
  if (!entry.starts_with(target_name) || !entry.substr(target_name.size()).starts_with(kTempInfix)) return false;
  const std::string_view rest = entry.substr(target_name.size() + kTempInfix.size());
  const std::size_t dot = rest.find('.');
  // dot == 0 rejects an empty process number, and the length test demands exactly 16 characters
  // after the dot.
  if (dot == 0 || dot == std::string_view::npos || rest.size() - dot - 1 != kTempRandomDigits) return false;
  const auto all_of = [](std::string_view s, std::string_view set) { return s.find_first_not_of(set) == s.npos; };
  // Upper-case hex digits, or any non-digit in the process number, are rejected.
  return all_of(rest.substr(0, dot), "0123456789") && all_of(rest.substr(dot + 1), "0123456789abcdef");
}

}  // namespace brx::platform
