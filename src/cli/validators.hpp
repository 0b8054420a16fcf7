#pragma once
// The commands' own checks on argument values, applied after parsing and before
// anything is sent. Each returns its first failure; messages are fixed texts.
#include "client/api_client.hpp"
#include "client/retry.hpp"
#include "error/cli_error.hpp"
#include "json/value.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace brx::cli {

Status require_non_empty(std::string_view value, std::string_view name);
Status validate_date(std::string_view text);
Result<std::string> normalize_memo(std::string_view text, std::string_view empty_message);
Status validate_fc_run_ids(const std::vector<std::string>& ids);
Status validate_gift_code(std::string_view code);
Status validate_page_and_size(std::uint32_t page, std::uint32_t size);
Status validate_page_and_page_size(std::uint32_t page, std::uint32_t page_size, std::uint32_t max_page_size);

// The JSON object a creation command reads from standard input (or `in` in tests).
Result<json::Value> read_stdin_json_object(std::FILE* in = stdin);

// The route of `mine start` / `explore start` must be a listed factor route (compared
// byte for byte). This is where those starts meet the read-only gate: a read-only
// client is refused before even the list is asked for.
Status ensure_route_exists(const client::ApiClient& client, std::string_view route,
                           const client::RetryClock& clock = client::system_retry_clock());

// Option defaults, as texts the parser reads through the option's kind.
std::string_view default_page_value();
std::string_view default_size_value();
std::string_view default_ttl_days_value();

}  // namespace brx::cli
