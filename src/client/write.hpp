#pragma once
// The write rule: refused locally on a read-only client, sent once and never
// repeated, and a transport failure reported as an outcome to be checked.
#include "client/api_client.hpp"
#include "error/cli_error.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace brx::client {

// A Network failure of a write: it may have landed, and `verify_with` (a fixed
// command line, placeholders left as written) shows whether it did.
inline CliError as_write_failure(CliError e, std::string_view verify_with) {
  if (auto* n = e.get<err::Network>()) return err::WriteNetwork{std::move(n->message), std::string(verify_with)};
  return e;
}

// The one attempt of a write that changes nothing (a dry run): sent under read-only too.
template <class Attempt>
auto send_write_ungated(std::string_view verify_with, Attempt&& attempt) -> decltype(attempt()) {
  auto result = attempt();
  if (!result) return std::unexpected(as_write_failure(std::move(result.error()), verify_with));
  return result;
}

// The one attempt of a write, after the command's local checks and body.
template <class Attempt>
auto send_write(const ApiClient& client, std::string_view verify_with, Attempt&& attempt) -> decltype(attempt()) {
  if (client.read_only) return fail(err::ReadOnly{});
  return send_write_ungated(verify_with, std::forward<Attempt>(attempt));
}

}  // namespace brx::client
