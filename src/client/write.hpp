#pragma once
// The write rule: refused locally on a read-only client, sent once and never
// repeated, and a transport failure or an answer that cannot tell reported as an
// outcome to be checked.
#include "client/api_client.hpp"
#include "error/cli_error.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace brx::client {

// A 429 or 5xx answer says nothing of whether the write was taken: a gateway answers
// so when the platform behind it is slow or gone, and a platform under load may fail
// after storing. Every other error answer is the platform's own refusal.
inline bool leaves_write_unknown(std::uint16_t status) { return status == 429 || (status >= 500 && status <= 599); }

// A write that may have landed: a Network failure, or an answer that leaves it unknown.
// `verify_with` (a fixed command line, placeholders left as written) shows whether it did.
inline CliError as_write_failure(CliError e, std::string_view verify_with) {
  if (auto* n = e.get<err::Network>()) return err::WriteNetwork{std::move(n->message), std::string(verify_with)};
  if (auto* a = e.get<err::Api>(); a && leaves_write_unknown(a->status)) a->verify_with = std::string(verify_with);
  if (auto* r = e.get<err::Research>(); r && leaves_write_unknown(r->http_status)) {
    r->verify_with = std::string(verify_with);
  }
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
