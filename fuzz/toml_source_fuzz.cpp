// Fuzz target for the TOML road of registration: any bytes given as a definition
// must be accepted or refused with a message, never crash, hang or throw; an
// accepted TOML definition is uploaded byte for byte.
#include "cli/handlers/strategy_writes.hpp"
#include "records/read.hpp"
#include "toml/reader.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The reader itself, also for texts that registration would take as JSON.
  (void)brx::toml_text::read_document(text);
  auto uploads = brx::cli::prepare_uploads({{"fuzz", text}});
  if (uploads && !brx::records::parse_value(text) && uploads->front() != text) std::abort();
  return 0;
}
