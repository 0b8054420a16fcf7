/*
 * Turns BRX_READ_ONLY into the read-only flag on each call, or into an Args error.
 */
#include "credentials/read_only.hpp"

#include "json/format.hpp"
#include "platform/env.hpp"
#include "util/text.hpp"

namespace brx::credentials {

Result<bool> read_only_from_env() {
  constexpr const char* kName = "BRX_READ_ONLY";
  const auto raw = platform::get_env(kName);
  if (!raw) return false;
  if (!json::is_valid_utf8(*raw)) return args_error(std::string(kName) + " 必须是有效的 Unicode 值");
  // Example: " On " becomes "on" and turns read-only on; the error below quotes the raw value
  // untrimmed.
  const std::string v = text::ascii_lower(text::trim(*raw));
  if (v.empty()) return false;
  if (v == "1" || v == "true" || v == "on") return true;
  return args_error(std::string(kName) + " 只接受 1/true/on（开启只读）；关闭只读的唯一方式是 unset 掉这个变量，不要设成 " +
                    text::debug_quote(*raw));
}

}  // namespace brx::credentials
