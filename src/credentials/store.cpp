#include "credentials/store.hpp"

#include "input/caps.hpp"
#include "input/stdin_text.hpp"
#include "json/format.hpp"
#include "json/mask.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/terminal.hpp"
#include "platform/text.hpp"
#include "records/read.hpp"
#include "records/write.hpp"
#include "util/text.hpp"

#include <utility>

namespace brx::credentials {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The end of a received-value description that starts at `from`: a quoted
// string ends at its first unescaped quote, a number or boolean at its closing backquote.
std::size_t description_end(std::string_view m, std::size_t from) {
  if (m.substr(from).starts_with("string \"")) {
    for (std::size_t i = from + 8; i < m.size(); ++i) {
      if (m[i] == '\\') {
        ++i;
      } else if (m[i] == '"') {
        return i + 1;
      }
    }
    return std::string_view::npos;
  }
  const std::size_t open = m.find('`', from);
  if (open == std::string_view::npos) return open;
  const std::size_t close = m.find('`', open + 1);
  return close == std::string_view::npos ? close : close + 1;
}

// A reading failure may describe the value it received, and in this file that
// value can be a token (a bare token where an object was expected, a token
// written as a number, a token where the write policy belongs). Such a value is
// left out; its kind stays, and so do the words that were expected.
std::string without_secret_values(std::string_view m) {
  constexpr std::string_view kVariant = "unknown variant `";
  if (m.starts_with(kVariant)) {
    // The received text may hold anything, backquotes included; the list of
    // accepted words after it does not hold this separator.
    const std::size_t expected = m.rfind("`, expected ");
    if (expected == std::string_view::npos || expected < kVariant.size() - 1) return "unknown variant";
    return "unknown variant" + std::string(m.substr(expected + 1));
  }
  std::size_t from = 0;
  for (std::string_view prefix : {"invalid type: ", "invalid value: "}) {
    if (m.starts_with(prefix)) from = prefix.size();
  }
  if (from == 0) return std::string(m);
  const std::size_t comma = m.find(", expected ", from);
  const bool wanted_text = comma != std::string_view::npos && m.substr(comma).starts_with(", expected a string");
  const std::string_view got = m.substr(from);
  const std::size_t kind_end = got.find_first_of(" ,");
  if (kind_end == std::string_view::npos || got[kind_end] == ',') return std::string(m);  // no value shown
  std::string_view kind = got.substr(0, kind_end);
  if (got.starts_with("floating point `")) kind = "floating point";
  if (kind != "string" && !wanted_text) return std::string(m);
  const std::size_t end = description_end(m, from);
  if (end == std::string_view::npos) return std::string(m);
  std::string out(m.substr(0, from));
  out += kind;
  out += m.substr(end);
  return out;
}

CredentialStore legacy_store(std::string_view token) {
  CredentialStore store;
  store.active = "default";
  insert_identity(store, "default", StoredIdentity{"default", std::string(token), WritePolicy::allow});
  return store;
}

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// The refusal of a store whose file would pass the cap, with what can still be done.
// The reader takes shorter forms than this writer's (records as arrays), so a file
// can hold more identities than fit once written back: then every change brx makes
// is refused, a removal too, as it writes back all the others. Under the lock that
// a saving command holds, the file at the path is the one that command loaded.
Status refuse_too_big(const std::filesystem::path& path) {
  const std::string refusal = "credentials " + caps::too_big_text(caps::kCredentialsFile) + "，未保存；";
  auto now = load_credentials();
  if (!now || records::to_json_text(*now).size() <= caps::kCredentialsFile) {
    return args_error(refusal + "先用 brx auth remove 删掉不用的身份");
  }
  return args_error(refusal + "文件里现有的身份按 brx 的写法写回已超过上限，brx 无法再保存它；先直接编辑 " +
                    json::to_valid_utf8(platform::path_text(path)) + " 删掉不用的身份");
}

}  // namespace

Result<std::filesystem::path> credentials_path() {
  auto dir = platform::local_app_data_dir();
  if (!dir) return internal_error("无法定位配置目录");
  return *dir / "brx" / "credentials";
}

Result<CredentialStore> read_credentials_text(std::string_view text) {
  if (!json::is_valid_utf8(text)) return internal_error(std::string("读取 credentials 失败: ") + input::kNotUtf8);
  // Editors on some systems put a byte-order mark in front; it is not part of the content.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) return CredentialStore{};
  if (!trimmed.starts_with('{')) return legacy_store(trimmed);
  auto store = records::read_text<CredentialStore>(trimmed);
  if (!store) return internal_error("credentials JSON 无法解析: " + without_secret_values(store.error()));
  if (store->version != 1) return internal_error("不支持的 credentials 版本 " + std::to_string(store->version));
  for (const auto& [name, identity] : store->identities) {
    if (auto r = validate_name(name, "identity"); !r) {
      return internal_error("credentials identity 非法: " + r.error().get<err::Args>()->message);
    }
    if (auto r = validate_name(identity.account, "account"); !r) {
      return internal_error("credentials account 非法: " + r.error().get<err::Args>()->message);
    }
    if (text::trim(identity.token).empty()) {
      return internal_error("credentials 身份 " + text::debug_quote(name) + " 的 token 为空");
    }
  }
  return std::move(*store);
}

Result<std::optional<CredentialStore>> load_stored_credentials() {
  auto path = credentials_path();
  if (!path) return std::unexpected(std::move(path.error()));
  // Only a regular file is read: a pipe or a device in its place must not hang the
  // command or fill its memory.
  auto text = platform::read_file(*path, caps::kCredentialsFile, {.follow_links = true, .regular_only = true});
  if (!text) {
    switch (text.error().fault) {
      case platform::ReadFault::not_found:
        return std::nullopt;
      case platform::ReadFault::too_big:
        return internal_error("读取 credentials 失败: " + caps::too_big_text(caps::kCredentialsFile));
      default:
        return internal_error("读取 credentials 失败: " + text.error().message);
    }
  }
  auto store = read_credentials_text(*text);
  if (!store) return std::unexpected(std::move(store.error()));
  return std::optional<CredentialStore>(std::move(*store));
}

Result<CredentialStore> load_credentials() {
  auto stored = load_stored_credentials();
  if (!stored) return std::unexpected(std::move(stored.error()));
  return std::move(*stored).value_or(CredentialStore{});
}

Result<platform::FileLock> lock_credentials() {
  auto path = credentials_path();
  if (!path) return std::unexpected(std::move(path.error()));
  if (auto r = platform::create_private_dirs(path->parent_path()); !r) {
    return internal_error("创建配置目录失败: " + r.error());
  }
  // A file of its own: the credentials file is replaced on every save, and a lock
  // on a replaced file would keep nobody out.
  auto lock = platform::lock_file(path->parent_path() / "credentials.lock");
  if (!lock) return internal_error("锁定 credentials 失败: " + lock.error());
  // Every save runs under this lock, as every earlier one did while its temporary
  // file existed: one still there was left by a save that died.
  platform::remove_abandoned_temp_files(*path);
  return std::move(*lock);
}

Status save_credentials(const CredentialStore& store) {
  auto path = credentials_path();
  if (!path) return std::unexpected(std::move(path.error()));
  if (auto r = platform::create_private_dirs(path->parent_path()); !r) {
    return internal_error("创建配置目录失败: " + r.error());
  }
  std::string text = records::to_json_text(store);
  // A file past the cap could not be read again: every identity in it would be lost
  // to the next command, not only the one that made it too big.
  if (text.size() > caps::kCredentialsFile) {
    std::string().swap(text);  // its room is wanted to read the file again
    return refuse_too_big(*path);
  }
  if (auto r = platform::replace_file(*path, text); !r) {
    const char* what = r.error().stage == platform::ReplaceStage::Write ? "写入 credentials 失败: " : "提交 credentials 失败: ";
    return internal_error(what + r.error().message);
  }
  return {};
}

std::optional<StoredIdentity> insert_identity(CredentialStore& store, std::string name, StoredIdentity identity) {
  const auto it = store.identities.find(name);
  if (it != store.identities.end()) return std::exchange(it->second, std::move(identity));
  store.identities.emplace(std::move(name), std::move(identity));
  return std::nullopt;
}

Status validate_name(std::string_view text, std::string_view label) {
  bool ok = !text.empty() && text.size() <= 64 && text[0] >= 'a' && text[0] <= 'z';
  for (std::size_t i = 1; ok && i < text.size(); ++i) ok = is_name_byte(text[i]);
  if (ok) return {};
  return args_error(std::string(label) + " 只接受小写字母开头、其后为小写字母/数字/._- 的 1～64 字符名称");
}

Result<std::string> read_token_from_stdin() {
  Result<std::string> input;
  {
    platform::EchoOff quiet;
    input = input::read_stdin_text(caps::kToken);
  }
  if (!input) return std::unexpected(std::move(input.error()));
  const std::string_view token = text::trim(*input);
  if (token.empty()) return args_error("stdin 为空，未提供 token");
  json::mask_in_output(token);
  // The reading drops the mark a Windows editor starts a key file with; one further on
  // is no part of any key either, and dropping it would be a guess.
  if (token.find(kByteOrderMark) != std::string_view::npos) {
    return args_error("token 中含有字节顺序标记（U+FEFF），未保存；stdin 只应提供 token 本身");
  }
  return std::string(token);
}

bool token_can_be_sent(std::string_view token) { return !text::has_control_byte(token); }

Status refuse_unsendable_token(std::string_view identity, std::string_view token) {
  if (token_can_be_sent(token)) return {};
  return args_error("身份 " + text::debug_quote(identity) +
                    " 的 token 含有控制字符，放不进请求头，未保存；stdin 只应提供 token 本身");
}

bool opt_str_eq(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

std::optional<IdentityRow> identity_row(const CredentialStore& store, std::string_view name) {
  const auto it = store.identities.find(std::string(name));
  if (it == store.identities.end()) return std::nullopt;
  return IdentityRow{it->first, it->second.account, it->second.writePolicy,
                     opt_str_eq(store.active, std::optional<std::string>(it->first))};
}

std::optional<IdentityRow> next_identity_row(IdentityWalk& walk) {
  while (walk.at_ != walk.store_->identities.end()) {
    const std::string& name = (walk.at_++)->first;
    if (auto row = identity_row(*walk.store_, name)) return row;
  }
  return std::nullopt;
}

std::string_view write_policy_str(WritePolicy policy) { return records::enum_text(policy); }

json::Value identity_view(const IdentityRow& row) { return identity_view(IdentityRow(row)); }

json::Value identity_view(IdentityRow&& row) {
  IdentityRow taken = std::move(row);
  json::Value v = json::Value::object();
  v["name"] = std::move(taken.name);
  v["account"] = std::move(taken.account);
  v["writePolicy"] = std::string(write_policy_str(taken.writePolicy));
  v["active"] = taken.active;
  return v;
}

}  // namespace brx::credentials
