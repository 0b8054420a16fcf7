// Fuzz target for text reading: any input must either read or fail with a message,
// never crash, hang or read out of bounds; whatever reads must print and read back
// to the same document.
#include "../tests/unit/records/fixtures.hpp"
#include "records/read.hpp"
#include "records/write.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

template <class T>
void round_trip(std::string_view text) {
  auto r = brx::records::read_text<T>(text);
  if (!r) {
    if (r.error().find(" at line ") == std::string::npos) std::abort();
    return;
  }
  const std::string printed = brx::records::to_json_text(*r);
  auto again = brx::records::read_text<T>(printed);
  if (!again || brx::records::to_json_text(*again) != printed) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip<brx::json::Value>(text);
  round_trip<brx::testrec::TriggerAck>(text);
  round_trip<std::vector<brx::testrec::Segment>>(text);
  // Probe holds a Timestamp, which prints normalised: check reading only.
  (void)brx::records::read_text<brx::testrec::Probe>(text);
  return 0;
}
