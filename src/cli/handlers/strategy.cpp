// brx strategy: the reads of the live strategy library. The client is built
// before any argument is looked at, so a missing identity is reported even when
// the arguments are wrong too. Every read is a research envelope under the read
// retry policy; nothing is sent when a local check fails.
#include "cli/frame.hpp"
#include "cli/handlers/handlers.hpp"
#include "cli/handlers/strategy_writes.hpp"
#include "cli/output.hpp"
#include "cli/validators.hpp"
#include "client/api_client.hpp"
#include "client/request.hpp"
#include "client/research_calls.hpp"
#include "client/retry.hpp"
#include "json/print.hpp"
#include "models/strategies.hpp"
#include "models/strategy_series.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace brx::cli {
namespace {

using client::ApiClient;
namespace sc = cmd::strategy;

constexpr std::uint32_t kMaxListPageSize = 1000;

// The platform answers an unknown status or kind with an empty or unfiltered
// result rather than an error, so the words are checked here, byte for byte.
constexpr std::string_view kStatuses[] = {"实盘", "暂停", "废弃"};
constexpr std::string_view kTradeKinds[] = {"win", "loss", "all"};

template <std::size_t N>
bool is_one_of(const std::optional<std::string>& value, const std::string_view (&words)[N]) {
  return !value || std::ranges::find(words, std::string_view(*value)) != std::end(words);
}

// The reads that name one strategy by its code and nothing else: the path, and
// the record the envelope's data is read into (json::ValueText: printed as received).
template <class C>
struct CodeRead;
#define BRX_CODE_READ(C, PATH, DATA)                  \
  template <>                                         \
  struct CodeRead<sc::C> {                            \
    static constexpr std::string_view path = PATH;   \
    using Data = DATA;                                \
  };
BRX_CODE_READ(Get, "/research/strategies/{}", models::StrategyDetail)
BRX_CODE_READ(Metrics, "/research/strategies/{}/metrics", json::ValueText)
BRX_CODE_READ(Nav, "/research/strategies/{}/nav", models::StrategyNav)
BRX_CODE_READ(Segments, "/research/strategies/{}/segments", models::StrategySegments)
BRX_CODE_READ(Periodic, "/research/strategies/{}/periodic", models::StrategyPeriodic)
BRX_CODE_READ(Positions, "/research/strategies/{}/positions", models::StrategyPositions)
BRX_CODE_READ(RecentEval, "/research/strategies/{}/recent-eval", models::StrategyRecentEval)
BRX_CODE_READ(Definition, "/research/strategies/{}/definition", json::ValueText)
#undef BRX_CODE_READ

template <class C>
concept ReadByCode = requires { CodeRead<C>::path; };

// The data of a research read as received, object members in ascending key
// order and nothing removed.
Status read_value_and_print(const ApiClient& client, const std::string& path, bool pretty) {
  auto value = client::retry_read([&] { return client::get_research_value(client, path); });
  if (!value) return std::unexpected(std::move(value.error()));
  return printed(records::print_json(*value, pretty));
}

template <ReadByCode C>
Status read_strategy(const ApiClient& client, const C& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.code, "code"); !ok) return ok;
  // The code goes into the path as typed: the check above only trims for its test.
  auto path = client::path_with(CodeRead<C>::path, {cmd.code});
  if (!path) return std::unexpected(std::move(path.error()));
  using Data = typename CodeRead<C>::Data;
  if constexpr (std::is_same_v<Data, json::ValueText>) {
    return read_value_and_print(client, *path, pretty);
  } else {
    return read_and_print(client, form_r<Data>, {.path = std::move(*path)}, pretty);
  }
}

Status read_strategy(const ApiClient& client, const sc::List& cmd, bool pretty) {
  if (auto ok = validate_page_and_page_size(cmd.page, cmd.page_size, kMaxListPageSize); !ok) return ok;
  if (!is_one_of(cmd.status, kStatuses)) {
    return args_error("status 仅接受 实盘|暂停|废弃；无效值会被后端静默当成空结果");
  }
  client::QueryPairs query{{"page", std::to_string(cmd.page)}, {"page_size", std::to_string(cmd.page_size)}};
  client::push_opt_param(query, "status", cmd.status);
  client::push_opt_param(query, "q", cmd.q);
  client::push_opt_param(query, "sort", cmd.sort);
  client::push_opt_param(query, "order", cmd.order);
  if (cmd.with_metrics) query.emplace_back("with_metrics", "true");
  auto list = client::retry_read([&] { return client::list_strategies(client, query); });
  if (!list) return std::unexpected(std::move(list.error()));
  return printed(records::print_json(*list, pretty));
}

Status read_strategy(const ApiClient& client, const sc::LatestPositions& cmd, bool pretty) {
  // The parser has already held the weight type to "ts" or "cs".
  return read_and_print(client, form_r<models::LatestWeights>,
                        {.path = "/research/strategies/positions/latest", .query = {{"weight_type", cmd.weight_type}}},
                        pretty);
}

Status read_strategy(const ApiClient& client, const sc::Trades& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.code, "code"); !ok) return ok;
  if (!is_one_of(cmd.kind, kTradeKinds)) return args_error("kind 仅接受 win|loss|all；无效值会被后端静默忽略");
  auto path = client::path_with("/research/strategies/{}/trades", {cmd.code});
  if (!path) return std::unexpected(std::move(path.error()));
  client::QueryPairs query;
  client::push_opt_param(query, "year", cmd.year);
  client::push_opt_param(query, "kind", cmd.kind);
  return read_and_print(client, form_r<models::TradesResponse>, {.path = std::move(*path), .query = std::move(query)},
                        pretty);
}

Status read_strategy(const ApiClient& client, const sc::Kline& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.code, "code"); !ok) return ok;
  if (auto ok = require_non_empty(cmd.kline_key, "kline_key"); !ok) return ok;
  auto path = client::path_with("/research/strategies/{}/trades/{}/kline", {cmd.code, cmd.kline_key});
  if (!path) return std::unexpected(std::move(path.error()));
  return read_value_and_print(client, *path, pretty);
}

}  // namespace

Status run_strategy_command(const StrategyCmd& command, bool pretty) {
  auto client = client::build_api_client();
  if (!client) return std::unexpected(std::move(client.error()));
  return std::visit(
      [&](const auto& cmd) -> Status {
        if constexpr (requires { read_strategy(*client, cmd, pretty); }) {
          return read_strategy(*client, cmd, pretty);
        } else {
          return write_strategy(*client, cmd, pretty);
        }
      },
      command);
}

}  // namespace brx::cli
