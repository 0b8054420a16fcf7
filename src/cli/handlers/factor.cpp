// brx factor: the factor library. Three reads (summary, one page of the list, one
// factor) and the soft delete, whose factor stays readable with `get`.
#include "cli/frame.hpp"
#include "cli/handlers/handlers.hpp"
#include "cli/validators.hpp"
#include "client/api_client.hpp"
#include "models/factors.hpp"

#include <string>
#include <utility>

namespace brx::cli {
namespace {

using client::ApiClient;

Status run(const ApiClient& client, const cmd::factor::Summary&, bool pretty) {
  return read_and_print(client, form_r<models::FactorSummary>, {.path = "/research/factors/summary"}, pretty);
}

Status run(const ApiClient& client, const cmd::factor::List& cmd, bool pretty) {
  if (auto ok = validate_page_and_page_size(cmd.page, cmd.page_size, 200); !ok) return ok;
  // The filters and the sort are the platform's to interpret; they go out as typed,
  // always in this order whatever the order on the command line.
  client::QueryPairs query{{"page", std::to_string(cmd.page)}, {"page_size", std::to_string(cmd.page_size)}};
  client::push_opt_param(query, "q", cmd.q);
  client::push_opt_param(query, "route", cmd.route);
  client::push_opt_param(query, "engine", cmd.engine);
  client::push_opt_param(query, "tag", cmd.tag);
  client::push_opt_param(query, "sort", cmd.sort);
  client::push_opt_param(query, "order", cmd.order);
  if (cmd.include_deleted) query.emplace_back("include_deleted", "true");
  return read_and_print(client, form_r<models::FactorList>, {.path = "/research/factors", .query = std::move(query)},
                        pretty);
}

Status run(const ApiClient& client, const cmd::factor::Get& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.factor_name, "factor_name"); !ok) return ok;
  auto path = client::path_with("/research/factors/{}", {cmd.factor_name});
  if (!path) return std::unexpected(std::move(path.error()));
  return read_and_print(client, form_r<models::FactorDetail>, {.path = std::move(*path)}, pretty);
}

Status run(const ApiClient& client, const cmd::factor::Delete& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.factor_name, "factor_name"); !ok) return ok;
  auto path = client::path_with("/research/factors/{}", {cmd.factor_name});
  if (!path) return std::unexpected(std::move(path.error()));
  // No reason and an empty reason are the same request.
  json::Value body = json::Value::object({{"reason", cmd.reason.value_or(std::string())}});
  return write_and_print(client, form_r<models::FactorSoftDeleted>,
                         {.method = client::Method::Delete, .path = std::move(*path), .body = std::move(body)},
                         {.verify_with = "brx factor get <factor_name>"}, pretty);
}

}  // namespace

Status run_factor_command(const FactorCmd& command, bool pretty) {
  auto client = client::build_api_client();
  if (!client) return std::unexpected(std::move(client.error()));
  return std::visit([&](const auto& subcommand) { return run(*client, subcommand, pretty); }, command);
}

}  // namespace brx::cli
