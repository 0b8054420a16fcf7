// The two paid backend jobs: factor mining (mine) and strategy exploration
// (explore). A start is sent once, only for a route the factor-route list knows
// (that check is also where a read-only identity is refused); everything else
// follows runs and is read, the polls too although they are POSTs.
#include "cli/frame.hpp"
#include "cli/handlers/handlers.hpp"
#include "cli/output.hpp"
#include "cli/validators.hpp"
#include "client/api_client.hpp"
#include "client/research_calls.hpp"
#include "client/retry.hpp"
#include "client/strategy_jobs.hpp"
#include "client/write.hpp"
#include "models/market_runs.hpp"
#include "util/text.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brx::cli {
namespace {

// A value that only has to be non-blank: tested trimmed, used as typed.
Status require_text(std::string_view value, std::string_view message) {
  if (text::trim(value).empty()) return args_error(std::string(message));
  return {};
}

// The job may have started even when the answer was lost, so the listing of
// active runs is what the agent checks before starting again.
Status start_and_print(const client::ApiClient& client, std::string_view path, const json::Value& body,
                       std::string_view verify_with, bool pretty) {
  auto ack = client::send_write(client, verify_with, [&] { return client::post_trigger(client, path, body); });
  if (!ack) return std::unexpected(std::move(ack.error()));
  return printed(records::print_json(*ack, pretty), verify_with);
}

Status print_run_page(const client::ApiClient& client, std::string_view path, const std::optional<std::string>& status,
                      std::uint32_t page, std::uint32_t size, bool pretty) {
  if (auto ok = validate_page_and_size(page, size); !ok) return ok;
  auto runs = client::retry_read([&] { return client::get_run_page(client, path, page, size, status); });
  if (!runs) return std::unexpected(std::move(runs.error()));
  return printed(records::print_json(*runs, pretty));
}

Status print_poll(const client::ApiClient& client, std::string_view path, const std::vector<std::string>& ids,
                  bool pretty) {
  if (auto ok = validate_fc_run_ids(ids); !ok) return ok;
  // Duplicates are kept: the platform answers for each id as asked.
  const json::Value body = json::Value::object({{"runIds", ids}});
  auto progress = client::retry_read([&] { return client::post_json_value(client, path, body); });
  if (!progress) return std::unexpected(std::move(progress.error()));
  return printed(records::print_json(*progress, pretty));
}

Status run(const client::ApiClient& client, const cmd::mine::Start& cmd, bool pretty) {
  if (auto ok = require_text(cmd.route, "route 不得为空"); !ok) return ok;
  if (auto ok = ensure_route_exists(client, cmd.route); !ok) return ok;
  const json::Value body = json::Value::object({{"routeCode", cmd.route}});
  return start_and_print(client, "/strategy/miner/runs", body, "brx mine runs --status active", pretty);
}

Status run(const client::ApiClient& client, const cmd::mine::Runs& cmd, bool pretty) {
  return print_run_page(client, "/strategy/miner/runs", cmd.status, cmd.page, cmd.size, pretty);
}

Status run(const client::ApiClient& client, const cmd::mine::Poll& cmd, bool pretty) {
  return print_poll(client, "/strategy/miner/poll", cmd.ids, pretty);
}

Status run(const client::ApiClient& client, const cmd::explore::Start& cmd, bool pretty) {
  if (auto ok = require_text(cmd.problem, "problem 不得为空"); !ok) return ok;
  if (auto ok = require_text(cmd.route, "route 不得为空"); !ok) return ok;
  if (auto ok = ensure_route_exists(client, cmd.route); !ok) return ok;
  // An unknown problem is refused by the platform's own answer to this read.
  auto problem = client::retry_read([&] { return client::get_problem(client, cmd.problem); });
  if (!problem) return std::unexpected(std::move(problem.error()));
  json::Value body = json::Value::object({{"problemCode", cmd.problem}, {"routeCode", cmd.route}});
  if (cmd.conversation_id) body["conversationId"] = *cmd.conversation_id;
  if (cmd.tool_call_id) body["toolCallId"] = *cmd.tool_call_id;
  return start_and_print(client, "/strategy/explore", body, "brx explore runs --status active", pretty);
}

Status run(const client::ApiClient& client, const cmd::explore::Get& cmd, bool pretty) {
  if (auto ok = require_text(cmd.fc_run_id, "fcRunId 不得为空"); !ok) return ok;
  auto path = client::path_with("/strategy/explore/{}", {cmd.fc_run_id});
  if (!path) return std::unexpected(std::move(path.error()));
  return read_and_print(client, form_m<models::RunProgress>, {.path = std::move(*path)}, pretty);
}

Status run(const client::ApiClient& client, const cmd::explore::Runs& cmd, bool pretty) {
  return print_run_page(client, "/strategy/explore/runs", cmd.status, cmd.page, cmd.size, pretty);
}

Status run(const client::ApiClient& client, const cmd::explore::Poll& cmd, bool pretty) {
  return print_poll(client, "/strategy/explore/poll", cmd.ids, pretty);
}

}  // namespace

Status run_mine_command(const MineCmd& command, bool pretty) {
  return with_client(command, [&](const auto& client, const auto& sub) { return run(client, sub, pretty); });
}

Status run_explore_command(const ExploreCmd& command, bool pretty) {
  return with_client(command, [&](const auto& client, const auto& sub) { return run(client, sub, pretty); });
}

}  // namespace brx::cli
