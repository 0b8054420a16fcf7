// Fuzz target for the command line: the input split at NUL bytes into arguments,
// read against the real command tree into the Cli record, with help and parse
// failures rendered as the driver would. Nothing is run. Help must be text; a
// failure must give one valid error line.
#include "error_line_check.hpp"

#include "cli/driver.hpp"
#include "json/format.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kMostArgs = 64;
  std::vector<std::string> args;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t from = 0; from < input.size() && args.size() < kMostArgs;) {
    const std::size_t nul = std::min(input.find('\0', from), input.size());
    args.emplace_back(input.substr(from, nul - from));
    from = nul + 1;
  }

  const auto line = brx::cli::read_command_line(args);
  if (const auto* help = std::get_if<brx::cli::parser::HelpRequest>(&line)) {
    if (help->text.empty() || !brx::json::is_valid_utf8(help->text)) std::abort();
  } else if (const auto* e = std::get_if<brx::CliError>(&line)) {
    if (!e->is<brx::err::Args>()) std::abort();
    (void)brx::fuzz::checked_error_line(*e);
  }
  return 0;
}
