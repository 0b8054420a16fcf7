// Fuzz target for the platform's answers: any status, headers (Retry-After among
// them) and body, decoded by each response form into its record or a CliError.
// A record must print as JSON; an error must give one valid error line. A body
// must read the same as a research answer whether its data is held as text, as
// brx holds it, or as a generic tree.
//
// Input: two bytes of status, one byte choosing the form, whether the request was
// a read and whether the body arrived whole, then header lines ("Name: value",
// one a line) up to an empty line, then the body.
#include "error_line_check.hpp"

#include "client/http_agent.hpp"
#include "client/responses.hpp"
#include "client/write.hpp"
#include "error/cli_error.hpp"
#include "json/format.hpp"
#include "json/value.hpp"
#include "models/gifts.hpp"
#include "models/market_runs.hpp"
#include "models/strategy_series.hpp"
#include "records/write.hpp"
#include "unit/client/tree_road.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace brx;

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The body: what follows the first empty line, or all of it.
std::string_view body_of(std::string_view rest) {
  const std::size_t head_end = rest.find("\n\n");
  return head_end == std::string_view::npos ? rest : rest.substr(head_end + 2);
}

client::HttpResponse answer_from(std::uint16_t status, bool whole, std::string_view rest) {
  client::HttpResponse response;
  response.status = status;
  const std::size_t head_end = rest.find("\n\n");
  std::string_view head = head_end == std::string_view::npos ? std::string_view() : rest.substr(0, head_end);
  const std::string_view body = body_of(rest);
  while (!head.empty()) {
    const std::size_t eol = head.find('\n');
    const std::string_view line = head.substr(0, eol);
    head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    response.headers.push_back({std::string(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1)))});
  }
  // The agent hands over text only: a body cut off or not UTF-8 arrives as the reason.
  if (!whole) {
    response.body = std::unexpected("transfer closed with outstanding read data remaining");
  } else if (!json::is_valid_utf8(body)) {
    response.body = std::unexpected("response body is not valid UTF-8");
  } else {
    response.body = std::string(body);
  }
  return response;
}

template <class T>
void same_on_both_roads(std::string_view body) {
  if (testclient::text_road<T>(body) != testclient::tree_road<T>(body)) std::abort();
}

template <class T>
void check(Result<T>&& result, bool is_read) {
  if (result) {
    const std::string printed = records::to_json_text(*result);
    if (!nlohmann::json::accept(printed)) std::abort();
    return;
  }
  // A write's transport failure becomes the outcome to be checked.
  const CliError e = is_read ? std::move(result.error()) : client::as_write_failure(std::move(result.error()), "brx gift list");
  (void)fuzz::checked_error_line(e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // 100 to 999, as a status line can carry; one in nine a success.
  const auto status = static_cast<std::uint16_t>(100 + ((data[0] << 8) | data[1]) % 900);
  const std::uint8_t choice = data[2];
  const bool is_read = (choice & 4) != 0;
  const bool whole = (choice & 8) == 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  if (const std::string_view body = body_of(rest); json::is_valid_utf8(body)) {
    same_on_both_roads<models::GiftList>(body);
    same_on_both_roads<models::StrategySegments>(body);
    same_on_both_roads<json::ValueText>(body);
  }
  auto response = answer_from(status, whole, rest);
  switch (choice & 3) {
    case 0: check(client::decode_bare<models::Page<models::Symbol>>(std::move(response)), is_read); break;
    case 1: check(client::decode_research<models::GiftList>(std::move(response), is_read), is_read); break;
    case 2: check(client::decode_research_value(std::move(response), is_read), is_read); break;
    default: check(client::decode_problem_created(std::move(response)), false); break;
  }
  return 0;
}
