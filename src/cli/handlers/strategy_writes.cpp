// brx strategy status / memo / tag-add / tag-rm: one change to one strategy of
// the live library. The local checks run before the read-only gate, and each
// change is sent exactly once; a lost answer points at `strategy get`, which
// shows whether it landed.
#include "cli/handlers/strategy_writes.hpp"

#include "cli/frame.hpp"
#include "cli/validators.hpp"
#include "client/request.hpp"
#include "client/research_calls.hpp"
#include "input/caps.hpp"
#include "input/stdin_text.hpp"
#include "json/value.hpp"
#include "models/gifts.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace brx::cli {
namespace {

namespace sc = cmd::strategy;

constexpr std::string_view kVerify = "brx strategy get <code>";
constexpr std::string_view kLiveStatuses[] = {"实盘", "暂停", "废弃"};
constexpr std::string_view kMemoMissing = "stdin 为空：memo 内容需从 stdin 传入；要清除已有笔记请显式加 --clear";

// Both tag answers share one decoder, which treats a business error as a write's.
Result<models::TagUpdated> tag_form(client::HttpResponse&& response, bool /*is_read*/) {
  return client::decode_tag_updated(std::move(response));
}

}  // namespace

Status write_strategy(const client::ApiClient& client, const sc::Status& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.code, "code"); !ok) return ok;
  if (std::ranges::find(kLiveStatuses, std::string_view(cmd.status)) == std::end(kLiveStatuses)) {
    return args_error("status 仅接受 实盘|暂停|废弃");
  }
  auto path = client::path_with("/strategy/realtime/strategies/{}/status", {cmd.code});
  if (!path) return std::unexpected(std::move(path.error()));
  return write_and_print(client, form_r<models::StatusUpdated>,
                         {.method = client::Method::Patch,
                          .path = std::move(*path),
                          .body = json::Value{{"status", cmd.status}}},
                         {.verify_with = kVerify}, pretty);
}

Status write_strategy(const client::ApiClient& client, const sc::Memo& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.code, "code"); !ok) return ok;
  // Clearing is asked for by name, so an empty standard input never wipes a note.
  std::string memo;
  if (!cmd.clear) {
    auto text = input::read_stdin_text(caps::kMemo);
    if (!text) return std::unexpected(std::move(text.error()));
    auto normalized = normalize_memo(*text, kMemoMissing);
    if (!normalized) return std::unexpected(std::move(normalized.error()));
    memo = std::move(*normalized);
  }
  auto path = client::path_with("/research/strategies/{}/memo", {cmd.code});
  if (!path) return std::unexpected(std::move(path.error()));
  return write_and_print(
      client, form_r<models::MemoUpdated>,
      {.method = client::Method::Patch, .path = std::move(*path), .body = json::Value{{"memo", std::move(memo)}}},
      {.verify_with = kVerify}, pretty);
}

Status write_strategy(const client::ApiClient& client, const sc::TagAdd& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.code, "code"); !ok) return ok;
  if (auto ok = require_non_empty(cmd.tag, "tag"); !ok) return ok;
  auto path = client::path_with("/research/strategies/{}/tags", {cmd.code});
  if (!path) return std::unexpected(std::move(path.error()));
  return write_and_print(
      client, tag_form,
      {.method = client::Method::Post, .path = std::move(*path), .body = json::Value{{"tag", cmd.tag}}},
      {.verify_with = kVerify}, pretty);
}

Status write_strategy(const client::ApiClient& client, const sc::TagRm& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.code, "code"); !ok) return ok;
  if (auto ok = require_non_empty(cmd.tag, "tag"); !ok) return ok;
  auto path = client::path_with("/research/strategies/{}/tags/{}", {cmd.code, cmd.tag});
  if (!path) return std::unexpected(std::move(path.error()));
  return write_and_print(client, tag_form, {.method = client::Method::Delete, .path = std::move(*path)},
                         {.verify_with = kVerify}, pretty);
}

}  // namespace brx::cli
