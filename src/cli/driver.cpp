#include "cli/driver.hpp"

#include "cli/commands/root.hpp"
#include "cli/output.hpp"
#include "cli/parser/help.hpp"
#include "cli/parser/parse.hpp"
#include "cli/run.hpp"
#include "json/print.hpp"
#include "error/error_line.hpp"
#include "error/error_report.hpp"
#include "platform/stream.hpp"

#include <cstdio>
#include <utility>
#include <vector>

namespace brx::cli {

namespace {

int report(const CliError& e) {
  print_error(e);
  return exit_code(error_report(e));
}

CliError parse_failure(std::string_view text) {
  const std::string message(parser::first_line(text));
  return err::Args{message.empty() ? std::string("参数错误") : message};
}

}  // namespace

CommandLine read_command_line(std::span<const std::string> args) {
  auto outcome = parser::parse(cli_command(), args);
  if (auto* help = std::get_if<parser::HelpRequest>(&outcome)) return std::move(*help);
  if (auto* bare = std::get_if<parser::BareGroup>(&outcome)) return parse_failure(bare->text);
  if (auto* failure = std::get_if<parser::ParseFailure>(&outcome)) return parse_failure(failure->text);

  auto cli = cli_from_matches(std::get<parser::Matches>(outcome));
  if (!cli) return parse_failure(format_conversion_failure(cli.error()).text);
  return std::move(*cli);
}

int run_cli(const std::vector<std::string>& args) {
  auto line = read_command_line(args);
  if (auto* help = std::get_if<parser::HelpRequest>(&line)) {
    // The parser's text goes out as it is, locked and flushed as a result is, so it never
    // interleaves with anything else; help that did not reach its reader is no success.
    if (auto shown = printed(platform::write_whole(stdout, help->text)); !shown) return report(shown.error());
    return 0;
  }
  if (auto* e = std::get_if<CliError>(&line)) return report(*e);
  if (auto r = run(std::get<Cli>(line)); !r) return report(r.error());
  return 0;
}

}  // namespace brx::cli
