#pragma once
// The strategy-job endpoints: starting a mining or exploration run, polling the
// progress of given runs, and the paged list of runs. They answer with the bare
// record and their error answers come from the gateway. The caller passes the
// path, so one call serves both kinds of job. Each call makes one attempt: the
// poll and the run list are wrapped in retry_read by their callers, a start is
// sent once.
#include "client/api_client.hpp"
#include "error/cli_error.hpp"
#include "json/value.hpp"
#include "models/market_runs.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brx::client {

// Decimal, without sign or leading zeros.
std::string u32_to_string(std::uint32_t n);

// Starts a paid run: refused with ReadOnly before anything is built when the
// client may not write. A transport failure stays Network; the command knows
// which listing shows whether the start landed.
Result<models::TriggerAck> post_trigger(const ApiClient& client, std::string_view path, const json::Value& body);

// The progress of the runs named in the body, in the order answered. A poll
// changes nothing, so a read-only client sends it too.
Result<std::vector<models::RunProgress>> post_json_value(const ApiClient& client, std::string_view path,
                                                         const json::Value& body);

// One page of runs; the status is sent whenever given, also when empty.
Result<models::Page<models::RunSummary>> get_run_page(const ApiClient& client, std::string_view path,
                                                      std::uint32_t page, std::uint32_t size,
                                                      const std::optional<std::string>& status);

}  // namespace brx::client
