#pragma once
// Secrets that must never reach the program's output. A token becomes one as soon
// as the command takes it up (the client selects its identity, an identity command
// reads one); from then on every string and every key of a result document or of
// the error line has each occurrence of it replaced by the mask. An answer that
// echoes the request (a proxy's error page, a server's message) would otherwise put
// the token on the agent's screen and in its logs.
//
// The text is masked before it is escaped: a token holding a quote or a backslash
// is split by its escapes in the written JSON, where no search would find it. A text
// may already hold it escaped, though: an excerpt of an answer is its raw text, which
// a JSON writer on the other side may have spelt with \/ or \u escapes, and a reading
// failure quotes the value it refused; each such spelling is masked too.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brx::json {

// What an occurrence becomes. Nobody takes it for a token: asterisks are in no
// token the platform issues, and a run of them reads as a placeholder to a person
// and to an agent alike. It is plain ASCII that JSON writes as it is, and shorter
// than any secret masked, so masking always shortens a text and never loops.
inline constexpr std::string_view kMask = "***";

// A shorter secret is not masked. Tokens are long; a text of a few characters is
// no secret worth keeping (it is guessed at once), while masking it would take
// every such run of letters out of the output: a one-letter token would wreck
// every document.
inline constexpr std::size_t kMinMaskedChars = 8;

// Masks the text in all output from now on, for the rest of the process; also its
// trimmed form, and the floor above is that form's length.
void mask_in_output(std::string_view secret);

// At most this many characters of a secret stay in sight where a text ends inside
// it, as an excerpt cut off there does: a few tell nothing, while masking the end of
// every text that ends with one or two of a token's first letters would take them
// out of ordinary words.
inline constexpr std::size_t kMaxEdgeChars = 3;

// Every occurrence of a registered secret, as its bytes or spelt with escapes, becomes
// one mask. So does, wherever it stands, a run of the secret's first characters as long
// as half of it, rounded up, and at least kMinMaskedChars: a server that echoes the
// secret cut short shows all that it kept. So does a text's end that holds more than
// kMaxEdgeChars characters of a secret's beginning. Stretches that overlap or touch are
// one mask. The result holds none of them, also where a mask joins its neighbours into
// a secret that holds the mask. Linear in the text, by a factor that does not grow with
// a secret's length. None when the text holds nothing to mask.
std::optional<std::string> masked(std::string_view text);

}  // namespace brx::json
