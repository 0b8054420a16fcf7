#include "cli/driver.hpp"

#include "cli/commands/root.hpp"
#include "cli/parser/help.hpp"
#include "cli/parser/parse.hpp"
#include "cli/run.hpp"
#include "json/print.hpp"
#include "error/error_line.hpp"
#include "error/error_report.hpp"

#include <cstdio>

namespace brx::cli {

namespace {

// The parser's text goes out as it is; the result printer's locking and flushing
// apply to help too, so it never interleaves with anything else.
void print_help(const std::string& text) {
  json::StreamLock lock(stdout);
  (void)fwrite_unlocked(text.data(), 1, text.size(), stdout);
  (void)fflush_unlocked(stdout);
}

int report(const CliError& e) {
  print_error(e);
  return exit_code(error_report(e));
}

int report_parse_failure(const std::string& text) {
  const std::string message(parser::first_line(text));
  return report(err::Args{message.empty() ? std::string("参数错误") : message});
}

}  // namespace

int run_cli(int argc, const char* const* argv) {
  const parser::Command& root = cli_command();
  auto outcome = parser::parse_command_line(root, argc, argv);
  if (auto* help = std::get_if<parser::HelpRequest>(&outcome)) {
    print_help(help->text);
    return 0;
  }
  if (auto* bare = std::get_if<parser::BareGroup>(&outcome)) return report_parse_failure(bare->text);
  if (auto* failure = std::get_if<parser::ParseFailure>(&outcome)) return report_parse_failure(failure->text);

  auto cli = cli_from_matches(std::get<parser::Matches>(outcome));
  if (!cli) return report_parse_failure(cli.error());
  if (auto r = run(*cli); !r) return report(r.error());
  return 0;
}

}  // namespace brx::cli
