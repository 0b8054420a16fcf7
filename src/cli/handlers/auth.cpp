// brx auth: the named identities of the credentials file and the default one.
// Nothing here talks to the platform; every command loads the store, may change
// and save it, and prints one compact document. A token is never printed.
#include "cli/handlers/handlers.hpp"
#include "cli/output.hpp"
#include "credentials/read_only.hpp"
#include "credentials/store.hpp"
#include "json/print.hpp"
#include "util/text.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brx::cli {
namespace {

using credentials::CredentialStore;
using credentials::StoredIdentity;
using credentials::WritePolicy;

constexpr std::string_view kDefault = "default";

// Agents parse these results and scripts diff them, so --pretty does not apply.
constexpr bool kPretty = false;

// `done` is the change made, said should the result not reach its reader: the change
// stands, and must not be made again for want of its result.
Status print_result(const json::Value& result, std::string done = {}) {
  return printed_change(json::print_json_value(result, kPretty), std::move(done));
}

std::string identity_done(std::string_view name, std::string_view what) {
  return "身份 " + text::debug_quote(name) + " " + std::string(what);
}
constexpr std::string_view kActiveCleared = "默认身份已清空";

json::Value text_or_null(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value(nullptr);
}

// The view of an identity the command has just made sure is in the store.
json::Value view_of(const CredentialStore& store, std::string_view name) {
  auto row = credentials::identity_row(store, name);
  return row ? credentials::identity_view(std::move(*row)) : json::Value(nullptr);
}

// The store for a change, under the lock that makes concurrent changes take turns.
// A token is read before the lock is taken: nobody waits on someone typing. A change that
// only touches what is stored has nothing to do while there is no file, so it
// then takes no lock and leaves nothing behind.
struct Changing {
  std::optional<platform::FileLock> lock;
  CredentialStore store;
};

Result<Changing> load_for_change(bool creates) {
  Changing out;
  if (!creates) {
    // Read first, so that a path that cannot be read fails the command rather than being
    // taken for a file that is not there; with no file there is nothing to change or lock.
    auto stored = credentials::load_stored_credentials();
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (!*stored) return out;
  }
  auto lock = credentials::lock_credentials();
  if (!lock) return std::unexpected(std::move(lock.error()));
  out.lock.emplace(std::move(*lock));
  auto store = credentials::load_credentials();
  if (!store) return std::unexpected(std::move(store.error()));
  out.store = std::move(*store);
  return out;
}

Status run(const cmd::auth::Set&) {
  // The token comes first: an empty input is reported even when the file is broken.
  auto token = credentials::read_token_from_stdin();
  if (!token) return std::unexpected(std::move(token.error()));
  if (auto ok = credentials::refuse_unsendable_token(kDefault, *token); !ok) return ok;
  auto changing = load_for_change(true);
  if (!changing) return std::unexpected(std::move(changing.error()));
  CredentialStore& store = changing->store;
  credentials::insert_identity(store, std::string(kDefault),
                               StoredIdentity{std::string(kDefault), std::move(*token), WritePolicy::allow});
  store.active = std::string(kDefault);
  if (auto saved = credentials::save_credentials(store); !saved) return saved;
  return print_result(view_of(store, kDefault), identity_done(kDefault, "已保存并设为默认身份"));
}

Status run(const cmd::auth::Add& add) {
  if (auto ok = credentials::validate_name(add.identity, "identity"); !ok) return ok;
  const std::string account = add.account.value_or(add.identity);
  if (auto ok = credentials::validate_name(account, "account"); !ok) return ok;
  const auto refuse_existing = [&](const CredentialStore& store) -> Status {
    if (!store.identities.contains(add.identity) || add.replace) return {};
    return args_error("身份 " + text::debug_quote(add.identity) + " 已存在；确认要覆盖时显式加 --replace");
  };
  // Refused before standard input is read, so the token offered is not consumed.
  auto before = credentials::load_credentials();
  if (!before) return std::unexpected(std::move(before.error()));
  if (auto ok = refuse_existing(*before); !ok) return ok;
  auto token = credentials::read_token_from_stdin();
  if (!token) return std::unexpected(std::move(token.error()));
  if (auto ok = credentials::refuse_unsendable_token(add.identity, *token); !ok) return ok;
  // Looked at again under the lock: another command may have changed the file meanwhile.
  auto changing = load_for_change(true);
  if (!changing) return std::unexpected(std::move(changing.error()));
  CredentialStore& store = changing->store;
  if (auto ok = refuse_existing(store); !ok) return ok;
  // Only --read-only decides; --allow-write is accepted and changes nothing, the
  // platform's key scope being what really limits writes.
  const WritePolicy policy = add.read_only ? WritePolicy::deny : WritePolicy::allow;
  credentials::insert_identity(store, add.identity, StoredIdentity{account, std::move(*token), policy});
  if (auto saved = credentials::save_credentials(store); !saved) return saved;
  return print_result(view_of(store, add.identity), identity_done(add.identity, "已保存"));
}

Status run(const cmd::auth::List&) {
  auto store = credentials::load_credentials();
  if (!store) return std::unexpected(std::move(store.error()));
  // Written view by view as the walk goes: a file at its cap holds hundreds of
  // thousands of identities, and their views held together would take several times
  // the room of the store itself.
  return printed(json::write_document(stdout, kPretty, [&](json::JsonWriter& w) {
    w.begin_object();
    w.key("active");
    w.value(text_or_null(store->active));
    w.key("identities");
    w.begin_array();
    credentials::IdentityWalk walk(*store);
    while (auto row = credentials::next_identity_row(walk)) w.value(credentials::identity_view(std::move(*row)));
    w.end_array();
    w.end_object();
  }));
}

Status run(const cmd::auth::Use& use) {
  if (auto ok = credentials::validate_name(use.identity, "identity"); !ok) return ok;
  auto changing = load_for_change(false);
  if (!changing) return std::unexpected(std::move(changing.error()));
  CredentialStore& store = changing->store;
  const auto it = store.identities.find(use.identity);
  if (it == store.identities.end()) {
    return args_error("身份 " + text::debug_quote(use.identity) + " 不存在；先运行 `brx auth list` 查看可用身份");
  }
  store.active = use.identity;
  if (auto saved = credentials::save_credentials(store); !saved) return saved;
  return print_result(json::Value::object({
      {"account", it->second.account},
      {"active", use.identity},
      {"persistent", true},
      {"writePolicy", std::string(credentials::write_policy_str(it->second.writePolicy))},
  }), identity_done(use.identity, "已设为默认身份"));
}

Status run(const cmd::auth::Remove& remove) {
  if (auto ok = credentials::validate_name(remove.identity, "identity"); !ok) return ok;
  auto changing = load_for_change(false);
  if (!changing) return std::unexpected(std::move(changing.error()));
  CredentialStore& store = changing->store;
  if (store.identities.erase(remove.identity) == 0) {
    return args_error("身份 " + text::debug_quote(remove.identity) + " 不存在");
  }
  std::string done = identity_done(remove.identity, "已删除");
  if (store.active == remove.identity) {
    store.active.reset();
    done += "，" + std::string(kActiveCleared);
  }
  if (auto saved = credentials::save_credentials(store); !saved) return saved;
  return print_result(json::Value::object({{"active", text_or_null(store.active)}, {"removed", remove.identity}}),
                      std::move(done));
}

Status run(const cmd::auth::Status&) {
  // A bad switch is reported before anything about the file.
  auto global = credentials::read_only_from_env();
  if (!global) return std::unexpected(std::move(global.error()));
  auto store = credentials::load_credentials();
  if (!store) return std::unexpected(std::move(store.error()));
  json::Value result = json::Value::object({
      {"account", nullptr},
      {"active", nullptr},
      {"globalReadOnly", *global},
      {"present", false},
      {"readOnly", *global},
      {"writePolicy", nullptr},
  });
  if (store->active) {
    const auto it = store->identities.find(*store->active);
    if (it == store->identities.end()) return internal_error("credentials 中的 active 身份不存在");
    const WritePolicy policy = it->second.writePolicy;
    result["account"] = it->second.account;
    result["active"] = *store->active;
    result["present"] = true;
    result["readOnly"] = *global || policy == WritePolicy::deny;
    result["writePolicy"] = std::string(credentials::write_policy_str(policy));
  }
  return print_result(result);
}

Status run(const cmd::auth::Unset&) {
  auto changing = load_for_change(false);
  if (!changing) return std::unexpected(std::move(changing.error()));
  CredentialStore& store = changing->store;
  const bool removed = store.identities.erase(std::string(kDefault)) > 0;
  std::string done = removed ? identity_done(kDefault, "已删除") : std::string();
  // Also a dangling "default" selection is cleared.
  if (store.active == kDefault) {
    store.active.reset();
    done += (done.empty() ? "" : "，") + std::string(kActiveCleared);
  }
  // With no file there is nothing to undo, and none is created; only a file found is locked.
  if (changing->lock) {
    if (auto saved = credentials::save_credentials(store); !saved) return saved;
  }
  return print_result(json::Value::object({
      {"active", text_or_null(store.active)},
      {"removed", removed ? json::Value(std::string(kDefault)) : json::Value(nullptr)},
  }), std::move(done));
}

}  // namespace

Status run_auth_command(const AuthCmd& command) {
  return std::visit([](const auto& subcommand) { return run(subcommand); }, command);
}

}  // namespace brx::cli
