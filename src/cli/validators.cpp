/*
 * Holds the argument checks that commands run after parsing. It also reads a JSON object body from
 * standard input, and confirms a route against the server's list of factor routes. Each check
 * returns an empty Status or a value on success and an argument error with a fixed message
 * otherwise. Text checks trim surrounding blanks first, so whitespace-only input counts as empty.
 */
#include "cli/validators.hpp"

#include "cli/commands/defaults.hpp"
#include "client/research_calls.hpp"
#include "input/caps.hpp"
#include "input/stdin_text.hpp"
#include "records/read.hpp"
#include "util/text.hpp"

namespace brx::cli {

Status require_non_empty(std::string_view value, std::string_view name) {
  // Trimmed, so a value of only spaces is refused like an empty one.
  if (text::trim(value).empty()) return args_error(std::string(name) + " 不得为空");
  return {};
}

Status validate_date(std::string_view t) {
  const auto is_digit = [&](std::size_t i) { return t[i] >= '0' && t[i] <= '9'; };
  // Checks the shape first; because of the && chain, t[i] is only read once the size is known to
  // be 10.
  bool shape = t.size() == 10 && t[4] == '-' && t[7] == '-';
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) shape = shape && is_digit(i);
  if (!shape) return args_error("日期必须为 yyyy-MM-dd: " + std::string(t));
  const auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (t[i] - '0');
    return v;
  };
  const int year = num(0, 4), month = num(5, 2), day = num(8, 2);
  // Gregorian rule: 2000 is a leap year, 1900 is not.
  const bool leap = year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
  static constexpr int kDays[] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1..12 allows 0 days, so any day fails: "2023-13-01" is refused, as is
  // "2023-02-29", while "2024-02-29" passes.
  const int days = month >= 1 && month <= 12 ? (month == 2 && leap ? 29 : kDays[month]) : 0;
  if (day < 1 || day > days) return args_error("非法日期: " + std::string(t));
  return {};
}

Result<std::string> normalize_memo(std::string_view t, std::string_view empty_message) {
  const std::string_view trimmed = text::trim(t);
  if (trimmed.empty()) return args_error(std::string(empty_message));
  constexpr std::size_t kMax = 10000;
  // Counted on the trimmed text, which is also what is returned.
  const std::size_t count = text::char_count(trimmed);
  if (count > kMax) {
    return args_error("memo 最多 " + std::to_string(kMax) + " 个字符（按 Unicode 字符计，非字节），当前 " +
                      std::to_string(count) + " 个");
  }
  return std::string(trimmed);
}

Status validate_fc_run_ids(const std::vector<std::string>& ids) {
  if (ids.empty()) return args_error("至少给一个 fcRunId");
  if (ids.size() > 100) return args_error("一次最多 100 个 fcRunId");
  for (const auto& id : ids) {
    if (text::trim(id).empty()) return args_error("fcRunId 不得为空字符串");
  }
  return {};
}

Status validate_gift_code(std::string_view code) {
  bool ok = code.size() == 32;
  // Uppercase hex digits are refused, and so is any length other than 32.
  for (char c : code) ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  if (!ok) return args_error("gift_code 必须是 32 位小写十六进制串，当前: " + text::debug_quote(code));
  return {};
}

Status validate_page_and_size(std::uint32_t page, std::uint32_t size) {
  if (page == 0) return args_error("page 必须 >= 1");
  if (size < 1 || size > 200) return args_error("size 必须在 1..=200");
  return {};
}

Status validate_page_and_page_size(std::uint32_t page, std::uint32_t page_size, std::uint32_t max_page_size) {
  if (page == 0) return args_error("page 必须 >= 1");
  if (page_size < 1 || page_size > max_page_size) {
    return args_error("page-size 必须在 1..=" + std::to_string(max_page_size));
  }
  return {};
}

Result<json::Value> read_stdin_json_object(std::FILE* in) {
  // Read errors from the capped reader are passed through unchanged; empty, invalid-JSON and
  // non-object bodies each get their own message, checked in that order.
  auto read = input::read_stdin_text(caps::kJsonBody, in);
  if (!read) return std::unexpected(std::move(read.error()));
  const std::string& body = *read;
  if (text::trim(body).empty()) return args_error("stdin 为空：创建类命令需从 stdin 传入一份 JSON body");
  auto value = records::parse_value(body);
  if (!value) return args_error("stdin 不是合法 JSON: " + value.error());
  if (!value->is_object()) return args_error("stdin JSON 必须是一个对象 {…}");
  return std::move(*value);
}

Status ensure_route_exists(const client::ApiClient& client, std::string_view route,
                           const client::RetryClock& clock) {
  // Refused before any request is made.
  if (client.read_only) return fail(err::ReadOnly{});
  auto routes = client::retry_read([&] { return client::list_factor_routes(client); }, clock);
  if (!routes) return std::unexpected(std::move(routes.error()));
  for (const auto& r : routes->items) {
    // Exact byte comparison against each listed code; the first match succeeds.
    if (r.code == route) return {};
  }
  return args_error("route 不存在: " + std::string(route) + "；请先用 `brx factor-routes list` 获取有效 code");
}

// The same constants the command rows give the parser, so the two cannot drift.
std::string_view default_page_value() { return kDefaultPageText; }
std::string_view default_size_value() { return kDefaultSizeText; }
std::string_view default_ttl_days_value() { return kDefaultTtlDaysText; }

}  // namespace brx::cli
