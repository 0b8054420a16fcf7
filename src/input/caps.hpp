#pragma once
// How much brx takes from each source it reads whole. Reading stops one byte past
// the cap, so an endless source (/dev/zero, a runaway pipe) is refused at once
// instead of filling memory. Every cap lies far above anything valid, so that no
// real input ever meets it.
#include <cstddef>
#include <string>

namespace brx::caps {

inline constexpr std::size_t kKiB = 1024;
inline constexpr std::size_t kMiB = 1024 * kKiB;

// A strategy definition, from a file or standard input. A batch uploads at most
// 10 MiB of TOML, but a JSON definition may be much longer than the TOML written
// from it (indentation, escapes), so a source gets room well beyond the batch.
inline constexpr std::size_t kDefinitionSource = 64 * kMiB;
// All definition files of one batch together: every file is read before any is
// examined, so without a total a hundred files near their own cap would all be
// held at once.
inline constexpr std::size_t kDefinitionSources = 256 * kMiB;
// The JSON body of `route create`, `problem create` and `portfolio create`. Nothing
// local limits it; the cap only stops an endless stream, as for definitions.
inline constexpr std::size_t kJsonBody = 64 * kMiB;
// A memo: at most 10,000 characters, so at most 40,000 bytes of UTF-8; the rest is
// room for the blank lines around it that trimming removes.
inline constexpr std::size_t kMemo = 1 * kMiB;
// A token travels in one HTTP header, and servers refuse headers long before
// 64 KiB; the rest is room for white space around it.
inline constexpr std::size_t kToken = 1 * kMiB;
// The credentials file: room for 64 identities even at the token cap, for many
// thousands of ordinary ones.
inline constexpr std::size_t kCredentialsFile = 64 * kMiB;
// The answer to the update's yes/no question, typed at a terminal: only the first
// characters are kept, the rest of the line is read and dropped.
inline constexpr std::size_t kPromptAnswer = 4 * kKiB;
// An install marker as brx writes it is some fifty bytes.
inline constexpr std::size_t kInstallMarker = 4 * kKiB;

// Why a source was refused, in the messages' words: "内容超过 64 MiB 上限".
std::string too_big_text(std::size_t cap);

}  // namespace brx::caps
