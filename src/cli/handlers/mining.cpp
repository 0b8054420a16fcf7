// brx mining: what factor mining produced. The run list, one run's overview and
// the factors a run kept, page by page; all reads.
#include "cli/frame.hpp"
#include "cli/handlers/handlers.hpp"
#include "cli/output.hpp"
#include "cli/validators.hpp"
#include "client/api_client.hpp"
#include "client/research_calls.hpp"
#include "models/mining.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace brx::cli {
namespace {

using client::ApiClient;

// The shortest decimal that reads back as the same number, never with an exponent
// (2.0 is "2", 1e-7 is "0.0000001"), so the platform need not parse scientific forms.
std::string plain_decimal(double value) {
  // A finite double written in full is at most about 330 characters.
  char buffer[512];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(value);
  return std::string(buffer, end);
}

Status run(const ApiClient& client, const cmd::mining::Runs& cmd, bool pretty) {
  client::QueryPairs query;
  client::push_opt_param(query, "route_code", cmd.route);
  return read_and_print(client, form_r<models::MiningRunList>,
                        {.path = "/research/mining/runs", .query = std::move(query)}, pretty);
}

Status run(const ApiClient& client, const cmd::mining::Overview& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.run_id, "run_id"); !ok) return ok;
  auto overview = client::retry_read([&] { return client::get_mining_overview(client, cmd.run_id); });
  if (!overview) return std::unexpected(std::move(overview.error()));
  return printed(records::print_json(*overview, pretty));
}

// A group filter the run does not have would just give an empty page; refusing it
// names the groups the run does have.
Status check_group(const ApiClient& client, const std::string& run_id, const std::string& group) {
  if (auto ok = require_non_empty(group, "group"); !ok) return ok;
  auto overview = client::retry_read([&] { return client::get_mining_overview(client, run_id); });
  if (!overview) return std::unexpected(std::move(overview.error()));
  std::vector<std::string> prefixes;
  prefixes.reserve(overview->problem_groups.size());
  for (const auto& g : overview->problem_groups) prefixes.push_back(g.prefix);
  if (std::ranges::find(prefixes, group) != prefixes.end()) return {};
  return args_error("group 对当前 run 无效: " + group + "；可选值: " + expect_string_array(prefixes));
}

Status run(const ApiClient& client, const cmd::mining::Factors& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.run_id, "run_id"); !ok) return ok;
  if (auto ok = validate_page_and_page_size(cmd.page, cmd.page_size, 100); !ok) return ok;
  // A run id the path cannot hold is refused before the overview is asked for.
  auto path = client::path_with("/research/mining/{}/factors", {cmd.run_id});
  if (!path) return std::unexpected(std::move(path.error()));
  if (cmd.group) {
    if (auto ok = check_group(client, cmd.run_id, *cmd.group); !ok) return ok;
  }
  client::QueryPairs query{{"page", std::to_string(cmd.page)}, {"page_size", std::to_string(cmd.page_size)}};
  client::push_opt_param(query, "q", cmd.q);
  client::push_opt_param(query, "group", cmd.group);
  client::push_opt_param(query, "sort", cmd.sort);
  client::push_opt_param(query, "order", cmd.order);
  if (cmd.pos_min) query.emplace_back("pos_min", plain_decimal(*cmd.pos_min));
  return read_and_print(client, form_r<models::MiningFactorList>, {.path = std::move(*path), .query = std::move(query)},
                        pretty);
}

}  // namespace

Status run_mining_command(const MiningCmd& command, bool pretty) {
  auto client = client::build_api_client();
  if (!client) return std::unexpected(std::move(client.error()));
  return std::visit([&](const auto& subcommand) { return run(*client, subcommand, pretty); }, command);
}

}  // namespace brx::cli
