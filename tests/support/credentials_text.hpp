#pragma once
// Credentials files of many identities, in the form brx writes them or in the
// shorter one its reader takes too, for the tests of files near the reading cap.
#include <cstddef>
#include <string>
#include <string_view>

namespace brx::test {

// Names that sort as they are numbered, below 100000: "a00000", "a00001", …
std::string numbered_identity(std::size_t i);

enum class IdentityForm {
  written,  // {"account":…,"token":…,"writePolicy":…}, as brx writes it
  arrays,   // [account, token, writePolicy]: 32 bytes shorter
};

// A file with no active identity and the identities numbered `first` to
// `first + count - 1`, each with account "a", the token and policy "deny".
std::string numbered_credentials(std::size_t first, std::size_t count, std::string_view token, IdentityForm form);
// How many such identities a file of at most `bytes` holds.
std::size_t identities_within(std::size_t bytes, std::string_view token, IdentityForm form);

}  // namespace brx::test
