#pragma once
// Research endpoint calls that several commands share. Each answers with a
// research envelope whose data is read into the call's record; error answers go
// through the research decoder. Each call makes one attempt: reads are wrapped in
// retry_read by their callers, the deletion is sent once. None looks at the
// read-only flag; a command refuses its write before it gets here.
#include "client/api_client.hpp"
#include "client/http_agent.hpp"
#include "client/request.hpp"
#include "error/cli_error.hpp"
#include "json/value_text.hpp"
#include "models/experiments.hpp"
#include "models/factors.hpp"
#include "models/gifts.hpp"
#include "models/mining.hpp"
#include "models/portfolios.hpp"
#include "models/problems.hpp"
#include "models/strategies.hpp"

#include <chrono>
#include <string_view>

namespace brx::client {

// The code is placed into the path as one segment; "." and ".." are refused
// before anything is sent.
Result<models::ProblemView> get_problem(const ApiClient& client, std::string_view code);
Result<models::FactorRoutesResponse> list_factor_routes(const ApiClient& client);
// The pairs are sent in the order given.
Result<models::StrategyList> list_strategies(const ApiClient& client, const QueryPairs& pairs);
// The same list's data as received, the request ended by `deadline` when that comes
// before the agent's own; the answer's text is let go before this returns.
Result<json::ValueText> list_strategies_data(const ApiClient& client, const QueryPairs& pairs,
                                             std::chrono::milliseconds deadline);
Result<models::PortfolioList> list_portfolios(const ApiClient& client);
// The data as received, whatever JSON value it is, null included. The path is
// the caller's, built with path_with where it holds values.
Result<json::ValueText> get_research_value(const ApiClient& client, std::string_view path);
// The run id is placed into the path as one segment, like the problem code.
Result<models::MiningOverview> get_mining_overview(const ApiClient& client, std::string_view run_id);
// A write (also as a dry run): a transport failure stays Network and a research
// error carries no hint; the command adds both.
Result<models::RouteDeleted> delete_factor_route(const ApiClient& client, std::string_view path,
                                                 const QueryPairs& pairs);

// Answers the caller received itself.
Result<models::Promotion> decode_promotion(HttpResponse&& response, bool is_read);
// Tags are only changed by writes, so a business error is always one of a write.
Result<models::TagUpdated> decode_tag_updated(HttpResponse&& response);

}  // namespace brx::client
