/*
 * Sends strategy-job requests through bare_call. Only the start checks the read-only flag, so the
 * progress poll, a POST sent as a read, goes out from read-only clients too.
 */
#include "client/strategy_jobs.hpp"

#include "client/exchange.hpp"

namespace brx::client {

std::string u32_to_string(std::uint32_t n) { return std::to_string(n); }

Result<models::TriggerAck> post_trigger(const ApiClient& client, std::string_view path, const json::Value& body) {
  // Refused before bare_call, so nothing reaches the network.
  if (client.read_only) return fail(err::ReadOnly{});
  return bare_call<models::TriggerAck>(client, Access::Write, Method::Post, path, {}, &body);
}

Result<std::vector<models::RunProgress>> post_json_value(const ApiClient& client, std::string_view path,
                                                         const json::Value& body) {
  return bare_call<std::vector<models::RunProgress>>(client, Access::Read, Method::Post, path, {}, &body);
}

Result<models::Page<models::RunSummary>> get_run_page(const ApiClient& client, std::string_view path,
                                                      std::uint32_t page, std::uint32_t size,
                                                      const std::optional<std::string>& status) {
  // Example: page 2 and size 50 give the pairs page=2 and size=50, in that order, before any
  // status.
  QueryPairs query{{"page", u32_to_string(page)}, {"size", u32_to_string(size)}};
  push_opt_param(query, "status", status);
  return bare_call<models::Page<models::RunSummary>>(client, Access::Read, Method::Get, path, query);
}

}  // namespace brx::client
