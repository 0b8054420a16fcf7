// brx promote: saving an experiment's candidate strategy into the live library
// (a platform job) and reading that job again until it is final; brx whoami: the
// caller's own identity on the platform, a self-check of the configured token.
#include "cli/frame.hpp"
#include "cli/handlers/handlers.hpp"
#include "cli/validators.hpp"
#include "client/api_client.hpp"
#include "client/research_calls.hpp"
#include "json/value.hpp"
#include "models/experiments.hpp"
#include "models/problems.hpp"

#include <utility>
#include <variant>

namespace brx::cli {
namespace {

// Both promote commands answer with the job record.
constexpr auto promotion_form = [](client::HttpResponse&& response, bool is_read) {
  return client::decode_promotion(std::move(response), is_read);
};

Status run(const client::ApiClient& client, const cmd::promote::Start& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.id, "id"); !ok) return ok;
  if (auto ok = require_non_empty(cmd.code, "code"); !ok) return ok;
  json::Value body = json::Value::object();
  if (cmd.memo) {
    auto memo = normalize_memo(*cmd.memo, "--memo 不能是空白；不需要写笔记就别传这个参数");
    if (!memo) return std::unexpected(std::move(memo.error()));
    body["memo"] = std::move(*memo);
  }
  auto path = client::path_with("/research/experiments/{}/strategies/{}/promote", {cmd.id, cmd.code});
  if (!path) return std::unexpected(std::move(path.error()));
  // The promotion may have been accepted even when its answer was lost; the
  // library shows whether the strategy arrived.
  return write_and_print(client, promotion_form,
                         {.method = client::Method::Post, .path = std::move(*path), .body = std::move(body)},
                         {.verify_with = "brx strategy list"}, pretty);
}

Status run(const client::ApiClient& client, const cmd::promote::Get& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.promotion_id, "promotion_id"); !ok) return ok;
  auto path = client::path_with("/research/promotions/{}", {cmd.promotion_id});
  if (!path) return std::unexpected(std::move(path.error()));
  return read_and_print(client, promotion_form, {.path = std::move(*path)}, pretty);
}

}  // namespace

Status run_promote_command(const PromoteCmd& command, bool pretty) {
  auto client = client::build_api_client();
  if (!client) return std::unexpected(std::move(client.error()));
  return std::visit([&](const auto& sub) { return run(*client, sub, pretty); }, command);
}

Status run_whoami(const Whoami&, bool pretty) {
  auto client = client::build_api_client();
  if (!client) return std::unexpected(std::move(client.error()));
  return read_and_print(*client, form_r<models::WhoAmI>, {.path = "/research/whoami"}, pretty);
}

}  // namespace brx::cli
