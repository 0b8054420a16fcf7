/*
 * Builds the ApiClient that commands use to reach the server. The base URL, the read-only setting
 * from the environment, the stored credentials and the chosen identity are each obtained in turn,
 * and the first failure is returned as it is. select_identity chooses the stored identity to use,
 * refusing when none can be used.
 */
#include "client/api_client.hpp"

#include "client/base_url.hpp"
#include "credentials/read_only.hpp"
#include "json/mask.hpp"
#include "util/text.hpp"

namespace brx::client {

Result<const credentials::StoredIdentity*> select_identity(const credentials::CredentialStore& store) {
  // No identities at all and an unset active name are reported differently; the latter lists every
  // stored identity name.
  if (store.identities.empty()) return fail(err::MissingCredentials{});
  if (!store.active) {
    err::IdentityRequired e;
    for (const auto& [name, identity] : store.identities) e.identities.push_back(name);
    return fail(std::move(e));
  }
  const auto it = store.identities.find(*store.active);
  if (it == store.identities.end()) {
    return internal_error("credentials 中的 active 身份 " + text::debug_quote(*store.active) + " 不存在");
  }
  // Written by hand or by an older version: waiting would not make it sendable.
  if (!credentials::token_can_be_sent(it->second.token)) return fail(err::MissingCredentials{it->first});
  return &it->second;
}

Result<ApiClient> build_api_client() {
  auto base_url = base_url_from_env();
  if (!base_url) return std::unexpected(std::move(base_url.error()));
  auto read_only = credentials::read_only_from_env();
  if (!read_only) return std::unexpected(std::move(read_only.error()));
  auto store = credentials::load_credentials();
  if (!store) return std::unexpected(std::move(store.error()));
  auto identity = select_identity(*store);
  if (!identity) return std::unexpected(std::move(identity.error()));

  ApiClient client;
  client.base_url = std::move(*base_url);
  client.token = (*identity)->token;
  // Whatever an answer echoes of the request, the token does not reach the output.
  json::mask_in_output(client.token);
  // The client is read-only when the environment asks for it or when the chosen identity's write
  // policy is deny.
  client.read_only = *read_only || (*identity)->writePolicy == credentials::WritePolicy::deny;
  client.agent = std::make_unique<HttpAgent>(HttpAgent::kDeadline);
  return client;
}

}  // namespace brx::client
