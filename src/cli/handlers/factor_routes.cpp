// brx factor-routes: the whole set of research routes, and the deletion of one
// route with the mining runs filed under it. The platform guards the deletion
// with soft guardrails that --force passes over; --dry-run only asks what a
// deletion would do, so it is the one request sent to a deleting endpoint even
// by a read-only client.
#include "cli/frame.hpp"
#include "cli/handlers/handlers.hpp"
#include "cli/output.hpp"
#include "cli/validators.hpp"
#include "client/api_client.hpp"
#include "client/research_calls.hpp"
#include "client/retry.hpp"
#include "models/factors.hpp"
#include "records/write.hpp"

#include <utility>
#include <variant>

namespace brx::cli {
namespace {

Status run(const client::ApiClient& client, const cmd::factor_routes::List&, bool pretty) {
  auto routes = client::retry_read([&] { return client::list_factor_routes(client); });
  if (!routes) return std::unexpected(std::move(routes.error()));
  return printed(records::print_json(*routes, pretty));
}

Status run(const client::ApiClient& client, const cmd::factor_routes::Delete& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.code, "code"); !ok) return ok;
  auto path = client::path_with("/research/factor-routes/{}", {cmd.code});
  if (!path) return std::unexpected(std::move(path.error()));
  // A flag left out sends nothing: the platform reads an absent flag as off.
  client::QueryPairs query;
  if (cmd.force) query.emplace_back("force", "true");
  if (cmd.dry_run) query.emplace_back("dry_run", "true");
  return write_and_print(client, form_r<models::RouteDeleted>,
                         {.method = client::Method::Delete, .path = std::move(*path), .query = std::move(query)},
                         {.verify_with = "brx factor-routes list",
                          .gated = !cmd.dry_run,
                          .hint = ErrorHint::DeleteGuardrail},
                         pretty);
}

}  // namespace

Status run_factor_routes_command(const FactorRoutesCmd& command, bool pretty) {
  auto client = client::build_api_client();
  if (!client) return std::unexpected(std::move(client.error()));
  return std::visit([&](const auto& sub) { return run(*client, sub, pretty); }, command);
}

}  // namespace brx::cli
