#pragma once
// brx portfolio create: a new portfolio built from live strategies. Its definition
// is read from standard input; the code must be new and every candidate live
// before the one request that starts the build is sent.
#include "client/api_client.hpp"
#include "error/cli_error.hpp"

namespace brx::cli {

// Called once the client is built, so a credential failure comes before standard input is read.
Status create_portfolio(const client::ApiClient& client, bool pretty);

}  // namespace brx::cli
