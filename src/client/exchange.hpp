#pragma once
// One attempt of an endpoint call: the request built anew, sent once, and the
// answer decoded by the endpoint's form. Reads are wrapped in retry_read by their
// callers, writes in send_write.
#include "client/api_client.hpp"
#include "client/request.hpp"
#include "client/responses.hpp"
#include "error/cli_error.hpp"
#include "json/value.hpp"

#include <string_view>

namespace brx::client {

// Builds the request (JSON body when one is given) and sends it once.
Result<HttpResponse> exchange(const ApiClient& client, Access access, Method method, std::string_view path,
                              const QueryPairs& query = {}, const json::Value* body = nullptr);
// The same with Content-Type application/json and an empty body: a request the
// platform wants announced as JSON though it carries no text.
Result<HttpResponse> exchange_empty_json(const ApiClient& client, Access access, Method method, std::string_view path,
                                         const QueryPairs& query = {});

// Form A: the envelope's data read into T; is_read follows the access.
template <class T>
Result<T> research_call(const ApiClient& client, Access access, Method method, std::string_view path,
                        const QueryPairs& query = {}, const json::Value* body = nullptr) {
  auto response = exchange(client, access, method, path, query, body);
  if (!response) return std::unexpected(std::move(response.error()));
  return decode_research<T>(std::move(*response), access == Access::Read);
}

// Form A for endpoints whose data is shown as received.
Result<json::ValueText> research_value_call(const ApiClient& client, Access access, Method method,
                                            std::string_view path, const QueryPairs& query = {},
                                            const json::Value* body = nullptr);

// Form C: the body read as T.
template <class T>
Result<T> bare_call(const ApiClient& client, Access access, Method method, std::string_view path,
                    const QueryPairs& query = {}, const json::Value* body = nullptr) {
  auto response = exchange(client, access, method, path, query, body);
  if (!response) return std::unexpected(std::move(response.error()));
  return decode_bare<T>(std::move(*response));
}

}  // namespace brx::client
