// The market-data reads: markets, symbols and calendar. Symbols and calendar test
// their arguments before building the client, so a bad argument is reported even
// when no identity is stored.
#include "cli/frame.hpp"
#include "cli/handlers/handlers.hpp"
#include "cli/validators.hpp"
#include "client/api_client.hpp"
#include "models/market_runs.hpp"

#include <string>
#include <vector>

namespace brx::cli {

Status run_markets(const Markets&, bool pretty) {
  auto client = client::build_api_client();
  if (!client) return std::unexpected(std::move(client.error()));
  return read_and_print(*client, form_m<std::vector<models::Market>>, {.path = "/market/markets"}, pretty);
}

Status run_symbols(const Symbols& cmd, bool pretty) {
  if (auto ok = validate_page_and_size(cmd.page, cmd.size); !ok) return ok;
  // Only the empty keyword is refused: blanks are a search the platform may answer.
  if (cmd.keyword && cmd.keyword->empty()) return args_error("keyword 不得为空字符串");
  auto client = client::build_api_client();
  if (!client) return std::unexpected(std::move(client.error()));
  client::QueryPairs query{{"page", std::to_string(cmd.page)}, {"size", std::to_string(cmd.size)}};
  client::push_opt_param(query, "market", cmd.market);
  client::push_opt_param(query, "keyword", cmd.keyword);
  return read_and_print(*client, form_m<models::Page<models::Symbol>>,
                        {.path = "/market/symbols", .query = std::move(query)}, pretty);
}

Status run_calendar(const Calendar& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.exchange, "exchange"); !ok) return ok;
  if (cmd.start) {
    if (auto ok = validate_date(*cmd.start); !ok) return ok;
  }
  if (cmd.end) {
    if (auto ok = validate_date(*cmd.end); !ok) return ok;
  }
  // Valid yyyy-MM-dd dates sort by their bytes as they do by date.
  if (cmd.start && cmd.end && *cmd.start > *cmd.end) return args_error("start 必须 <= end");
  auto client = client::build_api_client();
  if (!client) return std::unexpected(std::move(client.error()));
  client::QueryPairs query{{"exchange", cmd.exchange}};
  client::push_opt_param(query, "start", cmd.start);
  client::push_opt_param(query, "end", cmd.end);
  if (cmd.only_open) query.emplace_back("onlyOpen", "true");
  return read_and_print(*client, form_m<std::vector<models::CalendarDay>>,
                        {.path = "/market/trading-calendar", .query = std::move(query)}, pretty);
}

}  // namespace brx::cli
