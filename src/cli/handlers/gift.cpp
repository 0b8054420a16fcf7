// brx gift: codes that hand copies of live-library strategies to other users.
// The code itself is the credential for what it carries, and a claim cannot be
// taken back, so every write here is sent once and its argument checks come
// before the read-only gate.
#include "cli/frame.hpp"
#include "cli/handlers/handlers.hpp"
#include "cli/validators.hpp"
#include "client/api_client.hpp"
#include "json/value.hpp"
#include "models/gifts.hpp"
#include "util/text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brx::cli {
namespace {

constexpr std::size_t kMaxStrategies = 10;
constexpr std::uint32_t kMaxClaims = 100;
// The lifetimes the platform offers, as bits of a mask: 1, 3 and 7 days.
constexpr std::uint32_t kTtlDaysMask = 0x8A;

// The distinct trimmed codes in the order of their first appearance.
Result<std::vector<std::string>> distinct_strategies(const std::vector<std::string>& given) {
  std::vector<std::string> codes;
  for (const auto& value : given) {
    const std::string_view code = text::trim(value);
    if (code.empty()) return args_error("--strategy 不能是空串");
    if (std::ranges::find(codes, code) == codes.end()) codes.emplace_back(code);
  }
  return codes;
}

Status run(const client::ApiClient& client, const cmd::gift::Create& cmd, bool pretty) {
  auto codes = distinct_strategies(cmd.strategy);
  if (!codes) return std::unexpected(std::move(codes.error()));
  if (codes->empty()) return args_error("至少用 --strategy 指定一条实盘库策略");
  if (codes->size() > kMaxStrategies) {
    return args_error("一个赠予码最多打包 10 条策略，去重后当前 " + std::to_string(codes->size()) + " 条");
  }
  if (cmd.max_claims < 1 || cmd.max_claims > kMaxClaims) {
    return args_error("--max-claims 须在 1～100 之间（按去重人数计）");
  }
  if (cmd.ttl_days > 7 || ((kTtlDaysMask >> cmd.ttl_days) & 1U) == 0) return args_error("--ttl-days 仅支持 1 / 3 / 7");
  json::Value body = json::Value::object();
  body["strategy_codes"] = std::move(*codes);
  body["max_claims"] = cmd.max_claims;
  body["ttl_days"] = cmd.ttl_days;
  return write_and_print(client, form_r<models::GiftView>,
                         {.method = client::Method::Post, .path = "/research/gifts", .body = std::move(body)},
                         {.verify_with = "brx gift list"}, pretty);
}

Status run(const client::ApiClient& client, const cmd::gift::List&, bool pretty) {
  return read_and_print(client, form_r<models::GiftList>, {.path = "/research/gifts"}, pretty);
}

Status run(const client::ApiClient& client, const cmd::gift::Revoke& cmd, bool pretty) {
  if (auto ok = validate_gift_code(cmd.gift_code); !ok) return ok;
  auto path = client::path_with("/research/gifts/{}", {cmd.gift_code});
  if (!path) return std::unexpected(std::move(path.error()));
  return write_and_print(client, form_r<models::GiftRevoked>,
                         {.method = client::Method::Delete, .path = std::move(*path)},
                         {.verify_with = "brx gift list"}, pretty);
}

Status run(const client::ApiClient& client, const cmd::gift::Preview& cmd, bool pretty) {
  if (auto ok = validate_gift_code(cmd.gift_code); !ok) return ok;
  auto path = client::path_with("/research/gifts/{}/preview", {cmd.gift_code});
  if (!path) return std::unexpected(std::move(path.error()));
  return read_and_print(client, form_r<models::GiftPreview>, {.path = std::move(*path)}, pretty);
}

Status run(const client::ApiClient& client, const cmd::gift::Claim& cmd, bool pretty) {
  if (auto ok = validate_gift_code(cmd.gift_code); !ok) return ok;
  auto path = client::path_with("/research/gifts/{}/claim", {cmd.gift_code});
  if (!path) return std::unexpected(std::move(path.error()));
  // The placeholder stays as written: the agent fills in the code it claimed.
  return write_and_print(client, form_r<models::GiftClaimed>,
                         {.method = client::Method::Post, .path = std::move(*path), .empty_json_body = true},
                         {.verify_with = "brx gift preview <gift_code>", .hint = ErrorHint::GiftClaim}, pretty);
}

}  // namespace

Status run_gift_command(const GiftCmd& command, bool pretty) {
  auto client = client::build_api_client();
  if (!client) return std::unexpected(std::move(client.error()));
  return std::visit([&](const auto& sub) { return run(*client, sub, pretty); }, command);
}

}  // namespace brx::cli
