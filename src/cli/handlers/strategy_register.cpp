// brx strategy register: up to 100 strategy definitions in one request. The
// platform takes TOML only, so a JSON definition (the shape `strategy definition`
// prints) is checked and written as TOML here, while a TOML definition is checked
// and sent exactly as read, comments and layout included (the reading drops the
// byte-order mark a Windows editor puts first). Every source is read, then every
// source is checked, before anything is sent: a faulty batch sends nothing.
#include "cli/frame.hpp"
#include "cli/handlers/strategy_writes.hpp"
#include "client/request.hpp"
#include "input/caps.hpp"
#include "input/stdin_text.hpp"
#include "json/format.hpp"
#include "json/print.hpp"
#include "json/value.hpp"
#include "models/strategy_series.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "records/read.hpp"
#include "toml/reader.hpp"
#include "toml/writer.hpp"
#include "util/text.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brx::cli {
namespace {

constexpr std::size_t kMaxFiles = 100;
constexpr std::size_t kMaxUploadBytes = 1'048'576;
constexpr std::size_t kMaxBatchBytes = 10'485'760;

constexpr std::string_view REQUIRED_DEFINITION_KEYS[] = {"strategy",     "problem", "runtime", "model_config",
                                                         "post_process", "route",   "factors"};

// The required keys the root lacks, one per call from `cursor` on, in table
// order. Only presence counts: a key holding null is present.
template <class HasKey>
std::optional<std::string_view> next_missing_key(std::size_t& cursor, HasKey&& has_key) {
  while (cursor < std::size(REQUIRED_DEFINITION_KEYS)) {
    const std::string_view key = REQUIRED_DEFINITION_KEYS[cursor++];
    if (!has_key(key)) return key;
  }
  return std::nullopt;
}

std::optional<std::string_view> next_missing_json_key(const json::Value& root, std::size_t& cursor) {
  return next_missing_key(cursor, [&](std::string_view key) { return root.contains(key); });
}

std::optional<std::string_view> next_missing_toml_key(const toml::table& root, std::size_t& cursor) {
  return next_missing_key(cursor, [&](std::string_view key) { return root.contains(key); });
}

template <class NextMissing>
Status require_definition_keys(NextMissing&& next_missing) {
  std::string missing;
  std::size_t cursor = 0;
  while (auto key = next_missing(cursor)) {
    if (!missing.empty()) missing += ", ";
    missing += *key;
  }
  if (missing.empty()) return {};
  return args_error("策略定义缺少必需字段: " + missing + "（完整字段见 `brx strategy definition <已有策略>` 的输出）");
}

// An upload text, or only its length when it is too long to be sent.
struct Upload {
  std::string text;
  std::size_t size;
};

Result<Upload> json_upload(const DefinitionSource& source, json::Value value) {
  if (!value.is_object()) return args_error(source.label + " JSON 必须是一个对象 {…}（strategy definition 的输出形态）");
  if (auto ok = require_definition_keys([&](std::size_t& c) { return next_missing_json_key(value, c); }); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  auto document = toml_text::write_document(json::strip_nulls(std::move(value)), kMaxUploadBytes);
  if (!document) return args_error(source.label + " JSON 转 TOML 失败: " + document.error());
  return Upload{std::move(document->text), document->size};
}

Result<Upload> toml_upload(const DefinitionSource& source) {
  // The text is uploaded as read, so one longer than an upload may be is refused
  // by its size alone: reading it as TOML would only cost time and memory.
  if (source.text.size() > kMaxUploadBytes) return Upload{{}, source.text.size()};
  auto root = toml_text::read_document(source.text);
  if (!root) return args_error(source.label + " 既不是合法 JSON 也不是合法 TOML: " + root.error());
  // A whole document always reads as a table, so only the keys remain to be
  // checked.
  if (auto ok = require_definition_keys([&](std::size_t& c) { return next_missing_toml_key(*root, c); }); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  return Upload{source.text, source.text.size()};
}

Result<std::vector<DefinitionSource>> read_sources(const std::vector<std::filesystem::path>& files) {
  std::vector<DefinitionSource> sources;
  if (files.empty()) {
    auto text = input::read_stdin_text(caps::kDefinitionSource);
    if (!text) return std::unexpected(std::move(text.error()));
    sources.push_back({"stdin", std::move(*text)});
    return sources;
  }
  std::size_t left = caps::kDefinitionSources;
  for (const auto& file : files) {
    const std::string typed = platform::path_text(file);
    const std::size_t cap = std::min(caps::kDefinitionSource, left);
    auto bytes = platform::read_file(file, cap);
    if (!bytes) {
      std::string why;
      if (bytes.error().fault != platform::ReadFault::too_big) {
        why = json::to_valid_utf8(bytes.error().message);
      } else if (cap < caps::kDefinitionSource) {
        why = "各文件合计" + caps::too_big_text(caps::kDefinitionSources);
      } else {
        why = caps::too_big_text(caps::kDefinitionSource);
      }
      return args_error("读取策略文件 " + typed + " 失败: " + why);
    }
    left -= bytes->size();
    auto text = input::text_from_bytes(std::move(*bytes));
    if (!text) return args_error("读取策略文件 " + typed + " 失败: " + std::string(input::fault_text(text.error())));
    sources.push_back({"策略文件 " + typed, std::move(*text)});
  }
  return sources;
}

}  // namespace

Result<std::vector<std::string>> prepare_uploads(const std::vector<DefinitionSource>& sources) {
  std::vector<std::string> uploads;
  uploads.reserve(sources.size());
  std::size_t total = 0;
  for (const auto& source : sources) {
    if (text::trim(source.text).empty()) return args_error(source.label + " 为空：需要一份 JSON 或 TOML 策略定义");
    // Whatever parses as JSON is judged as JSON, never retried as TOML. Its
    // numbers keep their kind: an integer stays an integer or is refused.
    auto parsed = records::parse_value(source.text, json::Integers::keep_kind);
    auto upload = parsed ? json_upload(source, std::move(*parsed)) : toml_upload(source);
    if (!upload) return std::unexpected(std::move(upload.error()));
    const std::size_t size = upload->size;
    if (size > kMaxUploadBytes) {
      return args_error("策略 TOML 不能超过 1 MiB（转换后 " + std::to_string(size) + " 字节）");
    }
    total += size;
    if (total > kMaxBatchBytes) {
      return args_error("每批策略 TOML 总大小不能超过 10 MiB（转换后 " + std::to_string(total) + " 字节）");
    }
    uploads.push_back(std::move(upload->text));
  }
  return uploads;
}

Status write_strategy(const client::ApiClient& client, const cmd::strategy::Register& cmd, bool pretty) {
  if (cmd.files.size() > kMaxFiles) {
    return args_error("strategy register 每批最多读取 " + std::to_string(kMaxFiles) + " 个文件，当前 " +
                      std::to_string(cmd.files.size()) + " 个");
  }
  json::Value tomls = json::Value::array();
  {
    auto sources = read_sources(cmd.files);
    if (!sources) return std::unexpected(std::move(sources.error()));
    auto uploads = prepare_uploads(*sources);
    if (!uploads) return std::unexpected(std::move(uploads.error()));
    for (auto& upload : *uploads) tomls.push_back(std::move(upload));
  }
  return write_and_print(client, form_r<models::StrategiesImported>,
                         {.method = client::Method::Post,
                          .path = "/research/strategy-imports",
                          .body = json::Value{{"tomls", std::move(tomls)}}},
                         {.verify_with = "brx strategy list"}, pretty);
}

}  // namespace brx::cli
