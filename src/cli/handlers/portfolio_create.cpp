// Creating a portfolio starts a build on the platform, and a second request under
// an existing code would start it again and overwrite that portfolio. So nothing
// is sent until the definition's two examined members are sound, the client may
// write, the code is absent from the library and every candidate is a live
// strategy; then the definition goes out once, exactly as it was read.
#include "cli/handlers/portfolio_create.hpp"

#include "cli/frame.hpp"
#include "cli/handlers/live_codes.hpp"
#include "cli/validators.hpp"
#include "client/request.hpp"
#include "client/research_calls.hpp"
#include "client/retry.hpp"
#include "json/value.hpp"
#include "models/portfolios.hpp"
#include "util/text.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brx::cli {
namespace {

constexpr std::string_view kVerifyWith = "brx portfolio list";

// A JSON string that is not blank and carries no white space at either end.
const std::string* clean_string(const json::Value& value) {
  if (!value.is_string()) return nullptr;
  const auto& text = value.get_ref<const std::string&>();
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty() || trimmed.size() != text.size()) return nullptr;
  return &text;
}

Result<std::string> check_portfolio_code(const json::Value& definition) {
  const auto member = definition.find("portfolio_code");
  const std::string* code = member == definition.end() ? nullptr : clean_string(*member);
  if (!code) return args_error("portfolio_code 必须是非空且无首尾空格的字符串");
  return *code;
}

Result<std::string> check_candidate_strategy(const json::Value& element) {
  const std::string* code = clean_string(element);
  if (!code) return args_error("candidate_strategies 必须是非空且无首尾空格的字符串数组");
  return *code;
}

Result<std::vector<std::string>> collect_candidates(const json::Value& definition) {
  const auto member = definition.find("candidate_strategies");
  if (member == definition.end() || !member->is_array() || member->empty()) {
    return args_error("candidate_strategies 必须是非空字符串数组");
  }
  std::vector<std::string> candidates;
  candidates.reserve(member->size());
  for (const auto& element : *member) {
    auto candidate = check_candidate_strategy(element);
    if (!candidate) return std::unexpected(std::move(candidate.error()));
    candidates.push_back(std::move(*candidate));
  }
  return candidates;
}

// Placeholders of running or failed creations count too: their code is taken.
Status ensure_code_is_new(const client::ApiClient& client, const std::string& code) {
  auto library = client::retry_read([&] { return client::list_portfolios(client); });
  if (!library) return std::unexpected(std::move(library.error()));
  for (const auto& item : library->items) {
    if (item.code == code) {
      return args_error("portfolio_code 已存在: " + code + "；请使用新 code，避免重新触发并覆盖既有组合");
    }
  }
  return {};
}

// The index of the next candidate, from `from` on, equal to no live code.
std::optional<std::size_t> next_non_live_candidate(const std::vector<std::string>& candidates, const LiveCodes& live,
                                                   std::size_t from) {
  for (std::size_t i = from; i < candidates.size(); ++i) {
    if (!live.contains(candidates[i])) return i;
  }
  return std::nullopt;
}

Status ensure_candidates_are_live(const std::vector<std::string>& candidates, const LiveCodes& live) {
  std::vector<std::string> not_live;
  for (auto i = next_non_live_candidate(candidates, live, 0); i; i = next_non_live_candidate(candidates, live, *i + 1)) {
    not_live.push_back(candidates[*i]);
  }
  if (not_live.empty()) return {};
  return args_error("candidate_strategies 中存在无效或非实盘策略: " + expect_string_array(not_live) +
                    "；请先用 `brx strategy list --status 实盘` 核对");
}

}  // namespace

Status create_portfolio(const client::ApiClient& client, bool pretty) {
  auto definition = read_stdin_json_object();
  if (!definition) return std::unexpected(std::move(definition.error()));
  auto code = check_portfolio_code(*definition);
  if (!code) return std::unexpected(std::move(code.error()));
  auto candidates = collect_candidates(*definition);
  if (!candidates) return std::unexpected(std::move(candidates.error()));

  // Under read-only mode not even the precheck reads are made.
  if (client.read_only) return fail(err::ReadOnly{});

  if (auto ok = ensure_code_is_new(client, *code); !ok) return ok;
  auto live = read_live_codes(client);
  if (!live) return std::unexpected(std::move(live.error()));
  if (auto ok = ensure_candidates_are_live(*candidates, *live); !ok) return ok;

  return write_and_print(client, form_r<models::CreatePortfolioAck>,
                         {.method = client::Method::Post, .path = "/research/portfolios",
                          .body = std::move(*definition)},
                         {.verify_with = kVerifyWith}, pretty);
}

}  // namespace brx::cli
