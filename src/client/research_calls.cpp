/*
 * Thin wrappers bind each research endpoint to its path, method, access and result type, and pass
 * the call to research_call or research_value_call. Endpoints with a value in the path go through
 * read_with_value, which encodes the value as one segment and refuses "." or ".." before any
 * request exists. list_strategies_data builds its request by hand so it can set its own deadline.
 * Two decoders handle responses the caller has already received.
 */
#include "client/research_calls.hpp"

#include "client/exchange.hpp"
#include "client/responses.hpp"

namespace brx::client {
namespace {

constexpr std::string_view kStrategies = "/research/strategies";

// A GET of a path with one value in it, the value refused before anything is sent.
template <class T>
Result<T> read_with_value(const ApiClient& client, std::string_view tmpl, std::string_view value) {
  auto path = path_with(tmpl, {value});
  // A refused value returns its Args error here, so nothing is sent.
  if (!path) return std::unexpected(std::move(path.error()));
  return research_call<T>(client, Access::Read, Method::Get, *path);
}

}  // namespace

Result<models::ProblemView> get_problem(const ApiClient& client, std::string_view code) {
  return read_with_value<models::ProblemView>(client, "/research/problems/{}", code);
}

Result<models::FactorRoutesResponse> list_factor_routes(const ApiClient& client) {
  return research_call<models::FactorRoutesResponse>(client, Access::Read, Method::Get, "/research/factor-routes");
}

Result<models::StrategyList> list_strategies(const ApiClient& client, const QueryPairs& pairs) {
  return research_call<models::StrategyList>(client, Access::Read, Method::Get, kStrategies, pairs);
}

Result<json::ValueText> list_strategies_data(const ApiClient& client, const QueryPairs& pairs,
                                             std::chrono::milliseconds deadline) {
  HttpRequest request = new_request(client, Access::Read, Method::Get, kStrategies, pairs);
  // The agent clamps this to between one millisecond and its own deadline, so a longer value has
  // no effect.
  request.deadline = deadline;
  auto response = send_request(client, request);
  if (!response) return std::unexpected(std::move(response.error()));
  // true marks the answer as that of a read, matching Access::Read.
  return decode_research_value(std::move(*response), true);
}

Result<models::PortfolioList> list_portfolios(const ApiClient& client) {
  return research_call<models::PortfolioList>(client, Access::Read, Method::Get, "/research/portfolios");
}

Result<json::ValueText> get_research_value(const ApiClient& client, std::string_view path) {
  return research_value_call(client, Access::Read, Method::Get, path);
}

Result<models::MiningOverview> get_mining_overview(const ApiClient& client, std::string_view run_id) {
  return read_with_value<models::MiningOverview>(client, "/research/mining/{}/overview", run_id);
}

Result<models::RouteDeleted> delete_factor_route(const ApiClient& client, std::string_view path,
                                                 const QueryPairs& pairs) {
  // The path is used as given, not built by path_with; Write sends it once on a fresh connection.
  return research_call<models::RouteDeleted>(client, Access::Write, Method::Delete, path, pairs);
}

Result<models::Promotion> decode_promotion(HttpResponse&& response, bool is_read) {
  return decode_research<models::Promotion>(std::move(response), is_read);
}

Result<models::TagUpdated> decode_tag_updated(HttpResponse&& response) {
  // is_read is fixed to false, so this answer is decoded as a write's.
  return decode_research<models::TagUpdated>(std::move(response), false);
}

}  // namespace brx::client
