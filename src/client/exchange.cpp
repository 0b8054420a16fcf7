/*
 * Each call builds a new request with new_request and sends it once with send_request.
 * research_value_call then decodes the answer; a failed send is returned unchanged and nothing is
 * decoded.
 */
#include "client/exchange.hpp"

namespace brx::client {

Result<HttpResponse> exchange(const ApiClient& client, Access access, Method method, std::string_view path,
                              const QueryPairs& query, const json::Value* body) {
  HttpRequest request = new_request(client, access, method, path, query);
  // Without a body the request carries neither body nor Content-Type.
  if (body != nullptr) with_json_body(request, *body);
  return send_request(client, request);
}

Result<HttpResponse> exchange_empty_json(const ApiClient& client, Access access, Method method, std::string_view path,
                                         const QueryPairs& query) {
  HttpRequest request = new_request(client, access, method, path, query);
  // Because the body is present though empty, the agent sends a zero-length body for any method,
  // Delete included.
  request.body = std::string();
  with_json_content_type(request);
  return send_request(client, request);
}

Result<json::ValueText> research_value_call(const ApiClient& client, Access access, Method method,
                                            std::string_view path, const QueryPairs& query, const json::Value* body) {
  auto response = exchange(client, access, method, path, query, body);
  if (!response) return std::unexpected(std::move(response.error()));
  // Access::Read gives is_read true, Access::Write false.
  return decode_research_value(std::move(*response), access == Access::Read);
}

}  // namespace brx::client
