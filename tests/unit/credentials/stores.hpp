/*
 * Helpers shared by the credentials tests: a load result turned into one comparable string, and a
 * two-identity store inserted out of name order.
 */
#pragma once
// Stores and outcomes the tests of the credentials store share.
#include "credentials/store.hpp"
#include "records/write.hpp"

#include <string>

namespace brx::testcredentials {

inline std::string outcome(const Result<credentials::CredentialStore>& r) {
  if (r) return records::to_json_text(*r);
  if (const auto* e = r.error().get<err::Internal>()) return "Internal " + e->message;
  return "other error";
}

inline credentials::CredentialStore two_identities() {
  using namespace credentials;
  CredentialStore s;
  insert_identity(s, "zeta", StoredIdentity{"zacc", "tz", WritePolicy::deny});
  // The token holds a quote and a backslash so that serialisation has to escape them.
  insert_identity(s, "alpha", StoredIdentity{"aacc", "ta\"\\", WritePolicy::allow});
  return s;
}

}  // namespace brx::testcredentials
