// Fuzz target for the credentials file: any bytes, loaded by the checks of loading.
// A failure never shows a token: every "@T" of the input is replaced by a planted
// token before loading, so wherever the input puts a value the token can stand
// there, and no piece of it may appear in the failure's text or its error line.
// What loads must save and load again as the same store.
#include "error_line_check.hpp"

#include "credentials/store.hpp"
#include "error/cli_error.hpp"
#include "records/write.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace brx;

// Upper-case throughout, so no piece of it is ever a valid identity or account name.
constexpr std::string_view kToken = "SK_PLANTED_TOKEN_7Q4Z";
constexpr std::size_t kPiece = 8;

bool shows_token(std::string_view text) {
  for (std::size_t i = 0; i + kPiece <= kToken.size(); ++i) {
    if (text.find(kToken.substr(i, kPiece)) != std::string_view::npos) return true;
  }
  return false;
}

std::string with_token_planted(std::string_view input) {
  std::string out;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input.substr(i, 2) == "@T") {
      out += kToken;
      ++i;
    } else {
      out += input[i];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = with_token_planted(std::string_view(reinterpret_cast<const char*>(data), size));
  auto store = credentials::read_credentials_text(file);
  if (!store) {
    if (shows_token(brx::display_text(store.error())) || shows_token(fuzz::checked_error_line(store.error()))) {
      std::abort();
    }
    return 0;
  }
  auto again = credentials::read_credentials_text(records::to_json_text(*store));
  if (!again || *again != *store) std::abort();
  return 0;
}
