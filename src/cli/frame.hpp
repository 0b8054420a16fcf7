#pragma once
// The frame every platform command follows after building its client and running
// its own checks: one request described by its particulars, decoded by the shape of
// its endpoint's answer, then either read (repeated as the read retry policy allows)
// or written (behind the read-only gate, sent once), and the result printed.
//
//   Status run_markets(const Markets&, bool pretty) {
//     auto client = client::build_api_client();
//     if (!client) return std::unexpected(std::move(client.error()));
//     return read_and_print(*client, form_m<std::vector<models::Market>>, {.path = "/market/markets"}, pretty);
//   }
//
// A group's subcommand gets the client from with_client (below):
//
//   Status run(const client::ApiClient& client, const cmd::gift::Revoke& cmd, bool pretty) {
//     auto path = client::path_with("/research/gifts/{}", {cmd.gift_code});
//     if (!path) return std::unexpected(std::move(path.error()));
//     return write_and_print(client, form_r<models::GiftRevoked>,
//                            {.method = client::Method::Delete, .path = std::move(*path)},
//                            {.verify_with = "brx gift list"}, pretty);
//   }
#include "cli/output.hpp"
#include "client/api_client.hpp"
#include "client/exchange.hpp"
#include "client/request.hpp"
#include "client/responses.hpp"
#include "client/retry.hpp"
#include "client/write.hpp"
#include "error/cli_error.hpp"
#include "json/value.hpp"
#include "records/write.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace brx::cli {

// What is sent. A path holding argument values comes from client::path_with.
struct ApiRequest {
  client::Method method = client::Method::Get;
  std::string path;
  client::QueryPairs query{};
  std::optional<json::Value> body{};  // written compact, with Content-Type application/json
  // Content-Type application/json with no body text at all, for the one POST
  // that the platform wants announced as JSON without content.
  bool empty_json_body = false;
};

// The shapes of the platform's answers. Each turns one response, success or not,
// into the command's value; the flag says whether the request was a read.

// Form M: the body is the record itself (market and strategy-job endpoints).
template <class T>
struct BareModel {
  Result<T> operator()(client::HttpResponse&& response, bool /*is_read*/) const {
    return client::decode_bare<T>(std::move(response));
  }
};

// Form R: the research envelope, its data read into T (json::ValueText: as received).
template <class T>
struct ResearchData {
  Result<T> operator()(client::HttpResponse&& response, bool is_read) const {
    if constexpr (std::is_same_v<T, json::ValueText>) {
      return client::decode_research_value(std::move(response), is_read);
    } else {
      return client::decode_research<T>(std::move(response), is_read);
    }
  }
};

// Form S: the envelope of problem creation; the new problem's code.
struct ProblemCreated {
  Result<std::string> operator()(client::HttpResponse&& response, bool /*is_read*/) const {
    return client::decode_problem_created(std::move(response));
  }
};

template <class T>
inline constexpr BareModel<T> form_m{};
template <class T>
inline constexpr ResearchData<T> form_r{};
inline constexpr ProblemCreated form_s{};

// The value a form gives (any callable of the same signature serves as a form).
template <class Form>
using FormValue = typename std::invoke_result_t<const Form&, client::HttpResponse&&, bool>::value_type;

// How a write goes out.
struct WriteRule {
  std::string_view verify_with;      // the command that shows whether it landed, placeholders as written
  bool gated = true;                 // false only for a request that changes nothing (a dry run)
  ErrorHint hint = ErrorHint::None;  // given to a Research error, to choose its remediation
};

// One attempt: the request built anew (address, header, query, body), sent once,
// and its answer decoded by the form.
template <class Form>
Result<FormValue<Form>> one_attempt(const client::ApiClient& client, client::Access access, const Form& form,
                                    const ApiRequest& request) {
  auto response = request.empty_json_body
                      ? client::exchange_empty_json(client, access, request.method, request.path, request.query)
                      : client::exchange(client, access, request.method, request.path, request.query,
                                         request.body ? &*request.body : nullptr);
  // Built in place: passed through a std::unexpected temporary, the error draws a false
  // -Wmaybe-uninitialized from g++ 12 at -O3 on the alternatives of its variant.
  if (!response) return Result<FormValue<Form>>(std::unexpect, std::move(response.error()));
  return form(std::move(*response), access == client::Access::Read);
}

// A read: attempted until it succeeds or the read retry policy gives up; the
// last attempt's error is returned unchanged. Reads are never gated.
template <class Form>
Result<FormValue<Form>> read_with_retry(const client::ApiClient& client, const Form& form, const ApiRequest& request,
                                        const client::RetryClock& clock = client::system_retry_clock()) {
  return client::retry_read([&] { return one_attempt(client, client::Access::Read, form, request); }, clock);
}

// A write, after the command's own checks: refused with ReadOnly on a read-only
// client when gated, otherwise sent exactly once; a Network failure comes back as
// WriteNetwork with the verify command, an error answer of 429 or 5xx carrying that
// command, every other error unchanged (save its hint).
template <class Form>
Result<FormValue<Form>> write_once(const client::ApiClient& client, const Form& form, const ApiRequest& request,
                                   const WriteRule& rule) {
  const auto once = [&] { return one_attempt(client, client::Access::Write, form, request); };
  auto result = rule.gated ? client::send_write(client, rule.verify_with, once)
                           : client::send_write_ungated(rule.verify_with, once);
  if (!result && rule.hint != ErrorHint::None) {
    CliError& error = result.error();
    if (auto* research = error.get<err::Research>()) research->hint = rule.hint;
  }
  return result;
}

// The same, with the result printed as the command's one document.
template <class Form>
Status read_and_print(const client::ApiClient& client, const Form& form, const ApiRequest& request, bool pretty) {
  auto value = read_with_retry(client, form, request);
  if (!value) return std::unexpected(std::move(value.error()));
  return printed(records::print_json(*value, pretty));
}

template <class Form>
Status write_and_print(const client::ApiClient& client, const Form& form, const ApiRequest& request,
                       const WriteRule& rule, bool pretty) {
  auto value = write_once(client, form, request, rule);
  if (!value) return std::unexpected(std::move(value.error()));
  return printed(records::print_json(*value, pretty), rule.verify_with);
}

// Texts quoted in a message as a compact JSON array of strings.
std::string expect_string_array(const std::vector<std::string>& values);

// A command group's start: the client first (its error comes before any argument
// error), then the chosen subcommand with it: `handle(client, subcommand)`.
template <class Group, class Handle>
Status with_client(const Group& group, Handle&& handle) {
  auto client = client::build_api_client();
  if (!client) return std::unexpected(std::move(client.error()));
  return std::visit([&](const auto& subcommand) { return handle(*client, subcommand); }, group);
}

}  // namespace brx::cli
