#pragma once
// Building and sending one request to the platform.
#include "client/api_client.hpp"
#include "client/http_agent.hpp"
#include "error/cli_error.hpp"
#include "json/value.hpp"

#include <optional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brx::client {

// The query of one request: (key, value) pairs, sent in the order appended.
using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Appends the pair only when the option was given; its value is sent as typed, also when empty.
void push_opt_param(QueryPairs& query, std::string_view key, const std::optional<std::string>& value);

// A query key or value: every byte but ASCII letters, digits and ! ( ) * - . _ ~
// as "%" and two upper-case hex digits, so a blank is "%20".
std::string encode_query_component(std::string_view s);
// "k=v&k2=v2", empty for no pairs.
std::string encode_query(const QueryPairs& query);

// A value placed into a path as one segment: every byte but ASCII letters,
// digits and - . _ ~ is percent-encoded, so "/", "?", "#" and "%" stay inside it.
std::string encode_path_segment(std::string_view s);

// The path of a template such as "/research/problems/{}" with each "{}" replaced, in
// order, by a value encoded as one segment. A value that is exactly "." or ".." is
// refused before anything is sent: the HTTP stack or a proxy would fold it into the
// parent resource (a delete of one run would become a delete of the whole list).
Result<std::string> path_with(std::string_view tmpl, std::initializer_list<std::string_view> values);

// Reads are repeated by their callers; writes are sent once, on a fresh connection.
enum class Access { Read, Write };

// The base address followed by the path (inserted unchanged), then "?" and the
// query when there is one, with the client's bearer token.
HttpRequest new_request(const ApiClient& client, Access access, Method method, std::string_view path,
                        const QueryPairs& query = {});

void with_authorization(HttpRequest& request, std::string value);
void with_json_content_type(HttpRequest& request);
// The body as compact JSON (object keys ascending), with its Content-Type.
void with_json_body(HttpRequest& request, const json::Value& body);

// One attempt; Network with the client's text when no answer arrives.
Result<HttpResponse> send_request(const ApiClient& client, const HttpRequest& request);

}  // namespace brx::client
