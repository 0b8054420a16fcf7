#pragma once
// The client of one command: where the API is, whose token to send, whether
// writes are allowed, and the agent that carries the requests.
#include "client/http_agent.hpp"
#include "credentials/store.hpp"
#include "error/cli_error.hpp"

#include <memory>
#include <string>

namespace brx::client {

struct ApiClient {
  std::string base_url;  // no trailing "/"; request paths begin with "/"
  std::string token;     // the active identity's token as stored
  bool read_only = false;
  std::unique_ptr<HttpAgent> agent;
};

// The active identity of a store: MissingCredentials (also, naming it, when its
// token cannot be sent), IdentityRequired, or Internal when the active name is not stored.
Result<const credentials::StoredIdentity*> select_identity(const credentials::CredentialStore& store);

// Base address, read-only switch, credentials, identity, agent, in this order;
// the first failure is returned and nothing is sent.
Result<ApiClient> build_api_client();

}  // namespace brx::client
