#include "cli/handlers/live_codes.hpp"

#include "client/request.hpp"
#include "client/research_calls.hpp"
#include "client/responses.hpp"
#include "input/caps.hpp"
#include "models/strategies.hpp"
#include "records/read.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace brx::cli {
namespace {

constexpr std::string_view kLiveStatus = "实盘";
constexpr std::size_t kLivePageSize = 1000;

// A page's items, read as the list's items are, of which each one's code is kept: the
// items of a page of 10 MiB held whole would take hundreds of bytes each.
struct ItemCodes {
  std::vector<std::string> codes;
};
template <class Src>
records::Status read_into(Src& s, ItemCodes& out, unsigned flags) {
  return records::read_each<models::StrategyListItem>(
      s, flags, [&](models::StrategyListItem&& item) { out.codes.push_back(std::move(item.code)); });
}

// A member read as X is, of which nothing is kept.
template <class X>
struct Dropped {};
template <class Src, class X>
records::Status read_into(Src& s, Dropped<X>&, unsigned flags) {
  X value{};
  return records::read_into(s, value, flags);
}
// A list read as one of X is, of which nothing is kept.
template <class X>
struct DroppedList {};
template <class Src, class X>
records::Status read_into(Src& s, DroppedList<X>&, unsigned flags) {
  return records::read_each<X>(s, flags, [](X&&) {});
}

// Of the list, the codes of its items alone; every other member is read and let go.
struct CodesOnly {
  using Items = ItemCodes;
  using MarketDist = DroppedList<models::StrategyMarketDist>;
  using Counts = Dropped<json::ValueText>;
};
using StrategyList = models::StrategyListOf<CodesOnly>;

std::unexpected<CliError> live_list_without_end(std::size_t pages, std::size_t codes) {
  return internal_error("实盘策略列表读不到尽头：已读 " + std::to_string(pages) + " 页、" +
                        std::to_string(codes) + " 个 code 仍未读完，超过 " +
                        std::to_string(caps::kLiveStrategyPages) + " 页、code 占用 " +
                        caps::size_text(caps::kLiveStrategyCodes) + " 或读取 " +
                        std::to_string(caps::kLiveStrategyTime.count()) +
                        " 秒的上限；组合未创建，请求未发出");
}

}  // namespace

const ReadingClock& system_reading_clock() {
  static const ReadingClock clock{[] { return std::chrono::steady_clock::now(); }, client::system_retry_clock()};
  return clock;
}

Result<LivePage> read_live_page(const json::ValueText& data) {
  auto page = client::read_research_data<StrategyList>(data);
  if (!page) return std::unexpected(std::move(page.error()));
  return LivePage{std::move(page->items.codes), page->total};
}

Result<LiveCodes> read_live_codes(const client::ApiClient& client, const ReadingClock& clock) {
  using std::chrono::milliseconds;
  const auto end = clock.now() + caps::kLiveStrategyTime;
  const auto time_left = [&] {
    return std::max(std::chrono::duration_cast<milliseconds>(end - clock.now()), milliseconds(0));
  };
  // A wait between attempts ends with the time of the reading.
  const client::RetryClock waits{
      [&](std::uint64_t ms) { clock.waits.sleep_ms(std::min<std::uint64_t>(ms, time_left().count())); },
      clock.waits.random_between};

  LiveCodes live;
  std::uint64_t received = 0;
  std::size_t cost = 0;
  for (std::size_t page = 1;; ++page) {
    const client::QueryPairs pairs{{"status", std::string(kLiveStatus)},
                                   {"page", std::to_string(page)},
                                   {"page_size", std::to_string(kLivePageSize)}};
    auto list = client::retry_read(
        [&]() -> Result<LivePage> {
          const milliseconds left = time_left();
          if (left == milliseconds(0)) return live_list_without_end(page - 1, live.size());
          auto data = client::list_strategies_data(client, pairs, left);
          // A page the deadline cut off is the time running out, not the platform out of reach.
          if (!data && data.error().is<err::Network>() && time_left() == milliseconds(0)) {
            return live_list_without_end(page - 1, live.size());
          }
          if (!data) return std::unexpected(std::move(data.error()));
          return read_live_page(*data);
        },
        waits);
    if (!list) return std::unexpected(std::move(list.error()));
    // An empty page ends the reading even when the total promises more.
    if (list->codes.empty()) break;
    received += list->codes.size();
    bool added = false;
    for (auto& code : list->codes) {
      const std::size_t size = code.size();
      if (live.insert(std::move(code)).second) {
        added = true;
        cost += caps::kLiveStrategyCodeCost + size;
      }
    }
    // So does a page that brings no code not seen before: a platform that ignores the
    // page number answers every page alike. A page shorter than asked for does not:
    // many platforms give fewer items a page than asked for.
    if (!added) break;
    if (list->total < 0 || static_cast<std::uint64_t>(list->total) <= received) break;
    if (page >= caps::kLiveStrategyPages || cost > caps::kLiveStrategyCodes) {
      return live_list_without_end(page, live.size());
    }
  }
  return live;
}

}  // namespace brx::cli
