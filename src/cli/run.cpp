#include "cli/run.hpp"

#include "cli/commands/root.hpp"
#include "json/print.hpp"

namespace brx::cli {

namespace {

// Commands whose handlers are not part of this build yet say so by name.
Status not_available(const Commands& command) {
  const auto& word = augment_subcommands()[command.index()].word;
  return internal_error("brx " + std::string(word) + " 在此版本中尚不可用");
}

}  // namespace

Status run(const Cli& cli) {
  if (cli.version) {
    // Always compact: agents parse it, and --pretty must not change it.
    json::print_json_value(json::Value::object({{"cli", "0.1.20"}, {"contract", "2.15"}}), false);
    return {};
  }
  if (!cli.command) return args_error("缺少子命令；见 `brx --help`");
  return not_available(*cli.command);
}

}  // namespace brx::cli
