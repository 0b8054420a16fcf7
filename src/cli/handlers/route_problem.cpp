// Research directions (route) and research problems (problem). The two creations
// send the JSON object read from standard input, written out again; the problem
// deletion is physical. Every check runs before the read-only gate, so a bad body
// or argument is reported even on a read-only identity.
#include "cli/frame.hpp"
#include "cli/handlers/handlers.hpp"
#include "cli/output.hpp"
#include "cli/validators.hpp"
#include "client/api_client.hpp"
#include "client/research_calls.hpp"
#include "json/print.hpp"
#include "json/text_source.hpp"
#include "models/market_runs.hpp"
#include "models/problems.hpp"
#include "util/text.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brx::cli {
namespace {

constexpr std::string_view kProblemCreatedVerify = "brx problem list";
constexpr std::string_view kProblemDeletedVerify = "brx problem get <code>";

// The datasets whose problems are defined on exchange symbols, written exactly so.
bool dataset_takes_symbols(const json::Value& body) {
  const auto it = body.find("dataset");
  if (it == body.end() || !it->is_string()) return false;
  const auto& dataset = it->get_ref<const std::string&>();
  return dataset == "stock" || dataset == "etf" || dataset == "future";
}

// A symbol is a code, a dot and a market suffix (000001.SZ); only the first dot
// counts, and surrounding white space would not match any instrument.
bool is_valid_symbol(std::string_view s) {
  if (text::trim(s).size() != s.size()) return false;
  const auto dot = s.find('.');
  return dot != std::string_view::npos && dot != 0 && dot != s.size() - 1;
}

// Refuses symbols the platform would accept but never match, so an exploration is
// not later run against nothing. Bodies of other datasets pass untouched.
Status check_problem_symbols(const json::Value& body) {
  if (!dataset_takes_symbols(body)) return {};
  const auto it = body.find("symbols");
  if (it == body.end()) return {};
  if (!it->is_array()) return args_error("symbols 必须是字符串数组");
  std::vector<std::string> invalid;
  for (const auto& element : *it) {
    if (!element.is_string()) return args_error("symbols 必须是字符串数组");
    const auto& symbol = element.get_ref<const std::string&>();
    if (!is_valid_symbol(symbol)) invalid.push_back(symbol);
  }
  if (invalid.empty()) return {};
  return args_error("symbols 必须包含市场后缀（如 000001.SZ）；无效值: " + expect_string_array(invalid) +
                    "。可先用 `brx symbols --keyword <代码>` 查询标准 symbol");
}

// The deletion answers with data null; anything else means the platform did
// something this command does not know about, and success must not be claimed.
struct NullData {
  Result<std::monostate> operator()(client::HttpResponse&& response, bool is_read) const {
    auto data = client::decode_research_value(std::move(response), is_read);
    if (!data) return std::unexpected(std::move(data.error()));
    if (!data->is_null()) {
      json::TextSource source(data->text(), json::Integers::widen, json::Mode::value);
      return internal_error("研究信封 data 解析失败: " + source.invalid_type("unit").message);
    }
    return std::monostate{};
  }
};

Status run(const client::ApiClient& client, const cmd::route::Create&, bool pretty) {
  auto body = read_stdin_json_object();
  if (!body) return std::unexpected(std::move(body.error()));
  return write_and_print(client, form_m<models::RouteCreated>,
                         {.method = client::Method::Post, .path = "/strategy/routes", .body = std::move(*body)},
                         {.verify_with = "brx factor-routes list"}, pretty);
}

Status run(const client::ApiClient& client, const cmd::route::Adopted&, bool pretty) {
  return read_and_print(client, form_m<std::vector<models::AdoptedRoute>>, {.path = "/strategy/routes/adopted"},
                        pretty);
}

Status run(const client::ApiClient& client, const cmd::problem::Create&, bool pretty) {
  auto body = read_stdin_json_object();
  if (!body) return std::unexpected(std::move(body.error()));
  if (auto ok = check_problem_symbols(*body); !ok) return ok;
  auto code = write_once(client, form_s,
                         {.method = client::Method::Post, .path = "/strategy/problems", .body = std::move(*body)},
                         {.verify_with = kProblemCreatedVerify});
  if (!code) return std::unexpected(std::move(code.error()));
  return printed(json::print_json_value(json::Value::object({{"problemCode", std::move(*code)}}), pretty),
                 kProblemCreatedVerify);
}

Status run(const client::ApiClient& client, const cmd::problem::Meta&, bool pretty) {
  return read_and_print(client, form_r<models::ProblemMeta>, {.path = "/research/problems/meta"}, pretty);
}

Status run(const client::ApiClient& client, const cmd::problem::List& cmd, bool pretty) {
  client::QueryPairs query;
  client::push_opt_param(query, "q", cmd.q);
  client::push_opt_param(query, "dataset", cmd.dataset);
  client::push_opt_param(query, "freq", cmd.freq);
  client::push_opt_param(query, "source", cmd.source);
  client::push_opt_param(query, "problem_type", cmd.problem_type);
  return read_and_print(client, form_r<models::ProblemList>, {.path = "/research/problems", .query = std::move(query)},
                        pretty);
}

Status run(const client::ApiClient& client, const cmd::problem::Get& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.code, "code"); !ok) return ok;
  auto problem = client::retry_read([&] { return client::get_problem(client, cmd.code); });
  if (!problem) return std::unexpected(std::move(problem.error()));
  return printed(records::print_json(*problem, pretty));
}

Status run(const client::ApiClient& client, const cmd::problem::Delete& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.code, "code"); !ok) return ok;
  auto path = client::path_with("/research/problems/{}", {cmd.code});
  if (!path) return std::unexpected(std::move(path.error()));
  auto deleted = write_once(client, NullData{}, {.method = client::Method::Delete, .path = std::move(*path)},
                            {.verify_with = kProblemDeletedVerify});
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return printed(json::print_json_value(json::Value::object({{"code", cmd.code}, {"deleted", true}}), pretty),
                 kProblemDeletedVerify);
}

}  // namespace

Status run_route_command(const RouteCmd& command, bool pretty) {
  return with_client(command, [&](const auto& client, const auto& sub) { return run(client, sub, pretty); });
}

Status run_problem_command(const ProblemCmd& command, bool pretty) {
  return with_client(command, [&](const auto& client, const auto& sub) { return run(client, sub, pretty); });
}

}  // namespace brx::cli
