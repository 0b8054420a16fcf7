#pragma once
// How much brx takes from each source it reads whole. Reading stops one byte past
// the cap, so an endless source (/dev/zero, a runaway pipe) is refused at once
// instead of filling memory. Each cap follows from what the source can be used
// for, with room to spare, and is small enough that reading the worst text within
// it stays far below 256 MiB and a second: a JSON text may cost some 35 bytes of
// memory per byte as a generic value ("[{},{},…]"), so the JSON sources are held
// to a few MiB.
#include <chrono>
#include <cstddef>
#include <string>

namespace brx::caps {

inline constexpr std::size_t kKiB = 1024;
inline constexpr std::size_t kMiB = 1024 * kKiB;

// A strategy definition, from a file or standard input. It is uploaded as at most
// 1 MiB of TOML; a JSON definition may be longer than the TOML written from it
// (indentation, escapes), so a source gets four times that.
inline constexpr std::size_t kDefinitionSource = 4 * kMiB;
// All definition files of one batch together: every file is read before any is
// examined, so without a total a hundred files near their own cap would all be
// held at once. A batch uploads at most 10 MiB of TOML.
inline constexpr std::size_t kDefinitionSources = 16 * kMiB;
// The JSON body of `route create`, `problem create` and `portfolio create`: a few
// KB of fields, or a list of strategy codes; hundreds of times that is room enough.
inline constexpr std::size_t kJsonBody = 1 * kMiB;
// A memo: at most 10,000 characters, so at most 40,000 bytes of UTF-8; the rest is
// room for the blank lines around it that trimming removes.
inline constexpr std::size_t kMemo = 64 * kKiB;
// A token travels in one HTTP header, and servers refuse headers long before
// 64 KiB, so no token near the cap could be sent; the rest is room for white
// space around one that can.
inline constexpr std::size_t kToken = 64 * kKiB;
// The credentials file: room for 128 identities even at the token cap, for tens of
// thousands of ordinary ones; read as records, it costs some fifteen times its size.
inline constexpr std::size_t kCredentialsFile = 8 * kMiB;
// The answer to the update's yes/no question, typed at a terminal: only the first
// characters are kept, the rest of the line is read and dropped.
inline constexpr std::size_t kPromptAnswer = 4 * kKiB;
// An install marker as brx writes it is some fifty bytes.
inline constexpr std::size_t kInstallMarker = 4 * kKiB;

// The live strategies read page by page before a portfolio is created, all pages
// together. The platform's paging ends the reading (an empty page, the total reached, a
// page with no code not seen before); one that never ends it, every page bringing new
// codes and the total never reached, must neither hold the command nor fill memory, so
// the reading is refused past any of three bounds.
// A thousand pages: a hundred thousand codes, a library far beyond what a portfolio is
// chosen from, even at the hundred items a page that many platforms give at most; the
// bounds below end a reading of new codes long before it at a thousand items a page.
inline constexpr std::size_t kLiveStrategyPages = 1000;
// 64 MiB for the codes kept, each counted at its bytes and kLiveStrategyCodeCost more,
// what its entry in the set costs beyond its text (node, bucket, the allocator's
// rounding): room for hundreds of thousands of codes, whatever items a page holds. On
// top of them come the codes of the page that passes the bound, seen only once it is in,
// and the page being read: its answer of up to 10 MiB held twice while the envelope is
// read, then its data and the codes of its items alone. The command stays far below
// 256 MiB.
inline constexpr std::size_t kLiveStrategyCodes = 64 * kMiB;
inline constexpr std::size_t kLiveStrategyCodeCost = 128;
// Two minutes for the whole reading. A request may take 30 s and a read is attempted
// three times, so a page the platform is slow to give still has all its attempts, while
// a library of a few pages at an ordinary pace takes seconds; an agent that waits much
// longer for one command takes it for hung. The page in flight is given what is left as
// its deadline and a wait between attempts ends with it, so the reading ends at the bound.
inline constexpr std::chrono::seconds kLiveStrategyTime{120};

// A cap in the messages' words: "64 MiB", "4 KiB", "100 字节".
std::string size_text(std::size_t cap);
// Why a source was refused, in the messages' words: "内容超过 64 MiB 上限".
std::string too_big_text(std::size_t cap);

}  // namespace brx::caps
