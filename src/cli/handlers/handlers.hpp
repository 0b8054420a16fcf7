#pragma once
// The commands `run` carries out, one function per command or group. Each prints
// its one document and returns success, or returns its error unchanged.
#include "cli/command_records.hpp"
#include "error/cli_error.hpp"

namespace brx::cli {

// brx auth: identities of the credentials file; always prints compact.
Status run_auth_command(const AuthCmd& command);

// Market data (reads).
Status run_markets(const Markets& cmd, bool pretty);
Status run_symbols(const Symbols& cmd, bool pretty);
Status run_calendar(const Calendar& cmd, bool pretty);

// brx strategy: the live strategy library.
Status run_strategy_command(const StrategyCmd& command, bool pretty);

// brx portfolio: the portfolio library.
Status run_portfolio_command(const PortfolioCmd& command, bool pretty);

// Factor routes, promotions, whoami and gift codes.
Status run_factor_routes_command(const FactorRoutesCmd& command, bool pretty);
Status run_promote_command(const PromoteCmd& command, bool pretty);
Status run_whoami(const Whoami& cmd, bool pretty);
Status run_gift_command(const GiftCmd& command, bool pretty);

// Research command groups.
Status run_factor_command(const FactorCmd& command, bool pretty);
Status run_mining_command(const MiningCmd& command, bool pretty);
Status run_experiment_command(const ExperimentCmd& command, bool pretty);

// Research directions and problems; the creations read their JSON body from stdin.
Status run_route_command(const RouteCmd& command, bool pretty);
Status run_problem_command(const ProblemCmd& command, bool pretty);

// Mining and exploration runs: paid starts (sent once) and reads of their progress.
Status run_mine_command(const MineCmd& command, bool pretty);
Status run_explore_command(const ExploreCmd& command, bool pretty);

// brx skills: installs, checks and removes the skill books; builds no client.
Status run_skills_command(const SkillCmd& command, bool pretty);
// brx update: upgrade through the installing package manager; builds no client.
Status run_update_command(const Update& cmd, bool pretty);

}  // namespace brx::cli
