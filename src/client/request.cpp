/*
 * Builds the HttpRequest for one call and hands it to the client's agent. The URL is the base
 * address, the path and a percent-encoded query, and a bearer token is attached. new_request comes
 * first; with_json_body or with_json_content_type then add to its headers before send_request.
 */
#include "client/request.hpp"

#include "client/percent.hpp"
#include "json/writer.hpp"

namespace brx::client {
namespace {

// Letters, digits and the marks of `marks` stay as they are.
auto keeping(std::string_view marks) {
  return [marks](unsigned char c) { return is_ascii_alnum(c) || marks.find(static_cast<char>(c)) != std::string_view::npos; };
}

}  // namespace

void push_opt_param(QueryPairs& query, std::string_view key, const std::optional<std::string>& value) {
  if (value) query.emplace_back(std::string(key), *value);
}

std::string encode_query_component(std::string_view s) { return percent_encode(s, keeping("!()*-._~")); }

std::string encode_query(const QueryPairs& query) {
  std::string out;
  for (const auto& [k, v] : query) {
    // Pairs are joined in order, and every key gets "=" even when its value is empty: {("q","a
    // b"),("x","")} gives "q=a%20b&x=".
    if (!out.empty()) out.push_back('&');
    out += encode_query_component(k);
    out.push_back('=');
    out += encode_query_component(v);
  }
  return out;
}

std::string encode_path_segment(std::string_view s) { return percent_encode(s, keeping("-._~")); }

HttpRequest new_request(const ApiClient& client, Access access, Method method, std::string_view path,
                        const QueryPairs& query) {
  HttpRequest r;
  r.method = method;
  r.url = client.base_url;
  // The path goes in unencoded, so a value inside it must already be encoded, as path_with does.
  r.url += path;
  if (!query.empty()) {
    r.url.push_back('?');
    r.url += encode_query(query);
  }
  // A write asks the agent for a fresh connection that is never reused.
  r.fresh_connection = access == Access::Write;
  with_authorization(r, "Bearer " + client.token);
  return r;
}

void with_authorization(HttpRequest& request, std::string value) {
  request.headers.push_back(Header{"Authorization", std::move(value)});
}

void with_json_content_type(HttpRequest& request) {
  request.headers.push_back(Header{"Content-Type", "application/json"});
}

void with_json_body(HttpRequest& request, const json::Value& body) {
  request.body = json::to_compact(body);
  with_json_content_type(request);
}

Result<HttpResponse> send_request(const ApiClient& client, const HttpRequest& request) {
  auto r = client.agent->send(request);
  // Only a missing answer becomes Network; any HTTP status, error statuses included, comes back as
  // a response.
  if (!r) return fail(err::Network{std::move(r.error())});
  return std::move(*r);
}

Result<std::string> path_with(std::string_view tmpl, std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    // Each "{}" takes the next value, encoded as one segment: "/research/problems/{}" with "a/b"
    // gives "/research/problems/a%2Fb".
    if (tmpl.compare(i, 2, "{}") == 0 && value != values.end()) {
      // This is checked before encoding because "." and ".." pass through encode_path_segment
      // unchanged.
      if (*value == "." || *value == "..") return args_error("路径参数不能是 \".\" 或 \"..\"");
      out += encode_path_segment(*value++);
      ++i;
    } else {
      out.push_back(tmpl[i]);
    }
  }
  return out;
}

}  // namespace brx::client
