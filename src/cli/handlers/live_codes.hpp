#pragma once
// The codes of every live strategy, read page by page before a portfolio is created,
// so that no candidate outside them is sent. How the reading ends is the platform's
// paging as far as it stays sound, and past the bounds of input/caps.hpp the list is
// taken to have no end: refused, and nothing sent.
#include "client/api_client.hpp"
#include "client/retry.hpp"
#include "error/cli_error.hpp"
#include "json/value_text.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace brx::cli {

using LiveCodes = std::unordered_set<std::string>;

// What the reading goes by in time, and how it waits between attempts; tests pass their own.
struct ReadingClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  client::RetryClock waits;
};
const ReadingClock& system_reading_clock();

// Pages 1, 2, … of the strategies whose status is live, 1000 asked for a page, each
// read under the read retry policy, until a page is empty, brings no code not seen
// before, or completes the total; a page's final error is returned unchanged.
Result<LiveCodes> read_live_codes(const client::ApiClient& client, const ReadingClock& clock = system_reading_clock());

// What the reading keeps of one page.
struct LivePage {
  std::vector<std::string> codes;  // of its items, in order
  std::int64_t total = 0;
};
// A page's data, refused exactly where the strategy list's own record refuses it and
// with the same text, though only the codes of its items are held.
Result<LivePage> read_live_page(const json::ValueText& data);

}  // namespace brx::cli
