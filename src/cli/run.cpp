/*
 * Turns a converted command line into a single action. The version request is answered first and
 * ignores every other option. Otherwise the held command is visited, and each alternative is
 * routed to its handler along with the pretty setting, whose Status becomes the result.
 */
#include "cli/run.hpp"

#include "cli/handlers/handlers.hpp"
#include "cli/output.hpp"
#include "json/print.hpp"
#include "util/overloaded.hpp"
#include "util/version.hpp"

namespace brx::cli {

Status run(const Cli& cli) {
  if (cli.version) {
    // Always compact: agents parse it, and --pretty must not change it.
    return printed(json::print_json_value(json::Value::object({{"cli", kCliVersion}, {"contract", kContractVersion}}), false));
  }
  // Without a command nothing runs; the result is an argument error pointing at the help.
  if (!cli.command) return args_error("缺少子命令；见 `brx --help`");
  const Commands& command = *cli.command;
  const bool pretty = cli.pretty;
  // Each alternative of the command variant maps to exactly one handler, so adding an alternative
  // without adding a case here stops the visit from compiling.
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
                    },
                    command);
}

}  // namespace brx::cli
