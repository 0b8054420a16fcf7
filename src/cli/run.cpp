#include "cli/run.hpp"

#include "cli/commands/root.hpp"
#include "cli/handlers/handlers.hpp"
#include "client/api_client.hpp"
#include "json/print.hpp"
#include "util/version.hpp"

namespace brx::cli {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// A command whose handler is not part of this build says so by name, after the
// client step every platform command starts with (auth, skills and update build none).
Status not_available(const Commands& command) {
  const bool local = std::holds_alternative<AuthCmd>(command) || std::holds_alternative<SkillCmd>(command) ||
                     std::holds_alternative<Update>(command);
  if (!local) {
    if (auto client = client::build_api_client(); !client) return std::unexpected(std::move(client.error()));
  }
  const auto& word = augment_subcommands()[command.index()].word;
  return internal_error("brx " + std::string(word) + " 在此版本中尚不可用");
}

}  // namespace

Status run(const Cli& cli) {
  if (cli.version) {
    // Always compact: agents parse it, and --pretty must not change it.
    json::print_json_value(json::Value::object({{"cli", kCliVersion}, {"contract", kContractVersion}}), false);
    return {};
  }
  if (!cli.command) return args_error("缺少子命令；见 `brx --help`");
  const Commands& command = *cli.command;
  const bool pretty = cli.pretty;
  return std::visit(Overloaded{
                        [&](const Markets& c) { return run_markets(c, pretty); },
                        [&](const Symbols& c) { return run_symbols(c, pretty); },
                        [&](const Calendar& c) { return run_calendar(c, pretty); },
                        [&](const RouteCmd& c) { return run_route_command(c, pretty); },
                        [&](const ProblemCmd& c) { return run_problem_command(c, pretty); },
                        [&](const MineCmd& c) { return run_mine_command(c, pretty); },
                        [&](const ExploreCmd& c) { return run_explore_command(c, pretty); },
                        [&](const FactorCmd& c) { return run_factor_command(c, pretty); },
                        [&](const FactorRoutesCmd& c) { return run_factor_routes_command(c, pretty); },
                        [&](const MiningCmd& c) { return run_mining_command(c, pretty); },
                        [&](const StrategyCmd& c) { return run_strategy_command(c, pretty); },
                        [&](const ExperimentCmd& c) { return run_experiment_command(c, pretty); },
                        [&](const PromoteCmd& c) { return run_promote_command(c, pretty); },
                        [&](const GiftCmd& c) { return run_gift_command(c, pretty); },
                        [&](const PortfolioCmd& c) { return run_portfolio_command(c, pretty); },
                        [&](const Whoami& c) { return run_whoami(c, pretty); },
                        [&](const Update& c) { return run_update_command(c, pretty); },
                        [](const AuthCmd& c) { return run_auth_command(c); },
                        [&](const SkillCmd& c) { return run_skills_command(c, pretty); },
                        [&](const auto&) { return not_available(command); },
                    },
                    command);
}

}  // namespace brx::cli
