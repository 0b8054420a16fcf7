// brx portfolio: the portfolio library and one portfolio's detail. The client
// comes first for every subcommand, so a credential failure is reported before
// any argument is tested or standard input is read.
#include "cli/frame.hpp"
#include "cli/handlers/handlers.hpp"
#include "cli/handlers/portfolio_create.hpp"
#include "cli/output.hpp"
#include "cli/validators.hpp"
#include "client/api_client.hpp"
#include "client/request.hpp"
#include "client/research_calls.hpp"
#include "client/retry.hpp"
#include "models/portfolios.hpp"

#include <utility>
#include <variant>

namespace brx::cli {
namespace {

using client::ApiClient;
namespace pc = cmd::portfolio;

// The whole library, as the platform lists it: there is no paging or filter.
Status run_portfolio(const ApiClient& client, const pc::List&, bool pretty) {
  auto list = client::retry_read([&] { return client::list_portfolios(client); });
  if (!list) return std::unexpected(std::move(list.error()));
  return printed(records::print_json(*list, pretty));
}

Status run_portfolio(const ApiClient& client, const pc::Get& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.code, "code"); !ok) return ok;
  // The code goes into the path as typed: the check above only trims for its test.
  auto path = client::path_with("/research/portfolios/{}", {cmd.code});
  if (!path) return std::unexpected(std::move(path.error()));
  return read_and_print(client, form_r<models::PortfolioDetail>, {.path = std::move(*path)}, pretty);
}

// Creation is carried by its own handler.
Status run_portfolio(const ApiClient& client, const pc::Create&, bool pretty) {
  return create_portfolio(client, pretty);
}

}  // namespace

Status run_portfolio_command(const PortfolioCmd& command, bool pretty) {
  auto client = client::build_api_client();
  if (!client) return std::unexpected(std::move(client.error()));
  return std::visit([&](const auto& cmd) { return run_portfolio(*client, cmd, pretty); }, command);
}

}  // namespace brx::cli
