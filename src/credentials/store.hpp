#pragma once
// The caller's named identities and the credentials file that keeps them.
#include "error/cli_error.hpp"
#include "json/value.hpp"
#include "platform/files.hpp"
#include "records/record.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brx::credentials {

enum class WritePolicy : std::uint8_t { deny, allow };
BRX_ENUM(WritePolicy, word("deny", WritePolicy::deny), word("allow", WritePolicy::allow))

struct StoredIdentity {
  std::string account;
  std::string token;
  WritePolicy writePolicy = WritePolicy::allow;

  bool operator==(const StoredIdentity&) const = default;
};
BRX_RECORD(StoredIdentity, req("account", &StoredIdentity::account), req("token", &StoredIdentity::token),
           req("writePolicy", &StoredIdentity::writePolicy))

// The active name need not name a stored identity; the callers check that.
struct CredentialStore {
  std::uint8_t version = 1;
  std::optional<std::string> active;
  std::map<std::string, StoredIdentity> identities;  // ascending byte order of the names

  bool operator==(const CredentialStore&) const = default;
};
BRX_RECORD(CredentialStore, req("version", &CredentialStore::version), opt("active", &CredentialStore::active),
           req("identities", &CredentialStore::identities))

// One row of the identity listing; it never carries the token.
struct IdentityRow {
  std::string name;
  std::string account;
  WritePolicy writePolicy = WritePolicy::allow;
  bool active = false;

  bool operator==(const IdentityRow&) const = default;
};

// "credentials" in the folder "brx" of the local application-data folder.
Result<std::filesystem::path> credentials_path();

// A missing or blank file is the empty store; a file that is not a JSON object
// holds one bare token (the older form), loaded as the active identity "default".
Result<CredentialStore> load_credentials();
// The stored file, or nothing when there is none yet; a path that cannot be read (a part of
// it a file, say) is an error, never taken for a missing file.
Result<std::optional<CredentialStore>> load_stored_credentials();
// The checks of loading, applied to the file's bytes.
Result<CredentialStore> read_credentials_text(std::string_view text);

// Replaces the file in one step; the file and its folder are owner-only. A command
// that saves holds lock_credentials from before its load until after its save.
Status save_credentials(const CredentialStore& store);

// The lock ("credentials.lock" beside the file) that makes commands changing the
// store take turns, so that none undoes another's change; waits until it is ours.
// Readers need none: a save replaces the file in one step. Once it is ours, the
// temporary files of saves that died are removed.
Result<platform::FileLock> lock_credentials();

// The identity that was stored under the name, which the new one replaces.
std::optional<StoredIdentity> insert_identity(CredentialStore& store, std::string name, StoredIdentity identity);

// 1 to 64 bytes: a lower-case letter, then lower-case letters, digits, ".", "_", "-".
Status validate_name(std::string_view text, std::string_view label);

// All of standard input, without a leading byte-order mark, trimmed; a terminal does not
// echo it. The token is masked in all output from then on; one holding a byte-order mark
// anywhere else is refused.
Result<std::string> read_token_from_stdin();

// A token travels in a request header, which cannot carry a control character: the
// HTTP agent refuses to send such a header, so a command would fail on every try.
bool token_can_be_sent(std::string_view token);
// The `Args` error that keeps such a token out of the store; it names the identity,
// never the token.
Status refuse_unsendable_token(std::string_view identity, std::string_view token);

bool opt_str_eq(const std::optional<std::string>& a, const std::optional<std::string>& b);
std::optional<IdentityRow> identity_row(const CredentialStore& store, std::string_view name);

// Walks the store's names in ascending order.
class IdentityWalk {
 public:
  explicit IdentityWalk(const CredentialStore& store) : store_(&store), at_(store.identities.begin()) {}

 private:
  friend std::optional<IdentityRow> next_identity_row(IdentityWalk& walk);
  const CredentialStore* store_;
  std::map<std::string, StoredIdentity>::const_iterator at_;
};
std::optional<IdentityRow> next_identity_row(IdentityWalk& walk);

std::string_view write_policy_str(WritePolicy policy);

// {"account","active","name","writePolicy"}: what the identity commands show of an identity.
json::Value identity_view(const IdentityRow& row);
json::Value identity_view(IdentityRow&& row);

}  // namespace brx::credentials
