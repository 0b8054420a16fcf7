#include "cli/run.hpp"

#include "json/print.hpp"

namespace brx::cli {

std::expected<Cli, std::string> cli_from_matches(const parser::Matches& m) {
  return Cli{m.flag("pretty").value_or(false), m.flag("version").value_or(false), m.command_path};
}

Status run(const Cli& cli) {
  if (cli.version) {
    // Always compact: agents parse it, and --pretty must not change it.
    json::print_json_value(json::Value::object({{"cli", "0.1.20"}, {"contract", "2.15"}}), false);
    return {};
  }
  if (cli.command.empty()) return args_error("缺少子命令；见 `brx --help`");
  return internal_error("brx " + cli.command.front() + " 在此版本中尚不可用");
}

}  // namespace brx::cli
