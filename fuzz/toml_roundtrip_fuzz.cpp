// Fuzz target for the JSON-to-TOML conversion of registration: whatever JSON
// object reads must either be refused for a value TOML cannot hold, or be written
// as TOML that the TOML library reads back to the same keys, values and kinds.
#include "cli/handlers/strategy_writes.hpp"
#include "json/print.hpp"
#include "json/text_source.hpp"
#include "records/read.hpp"
#include "support/toml_match.hpp"
#include "toml/reader.hpp"
#include "toml/writer.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace {

// Null and integers beyond the signed 64-bit range are the only values TOML lacks.
bool has_no_toml_form(const brx::json::Value& v) {
  if (v.is_null() || brx::json::big_integer_text(v)) return true;
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() > std::uint64_t{std::numeric_limits<std::int64_t>::max()};
  if (v.is_object() || v.is_array()) {
    for (const auto& e : v) {
      if (has_no_toml_form(e)) return true;
    }
  }
  return false;
}

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Read as registration reads it: every integer keeps its kind.
  auto parsed = brx::records::parse_value(text, brx::json::Integers::keep_kind);
  if (!parsed || !parsed->is_object()) return 0;
  const brx::json::Value stripped = brx::json::strip_nulls(*parsed);
  auto written = brx::toml_text::write_document(stripped);
  // Registration converts the same way; when the definition is complete it must
  // upload exactly that text, or refuse it as the writer does.
  auto uploads = brx::cli::prepare_uploads({{"fuzz", text}});
  if (!written) {
    if (!has_no_toml_form(stripped)) fail("refused a value TOML can hold", written.error());
    if (uploads) fail("registration accepted what the writer refused", written.error());
    return 0;
  }
  const std::string& toml = written->text;
  if (uploads && uploads->front() != toml) fail("registration uploaded another text", toml);
  auto read_back = brx::toml_text::read_document(toml);
  if (!read_back) fail("wrote TOML that does not read", read_back.error() + "\n" + toml);
  if (auto difference = brx::test::toml_difference(stripped, *read_back)) fail(difference->c_str(), toml);
  return 0;
}
