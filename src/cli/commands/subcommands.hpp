#pragma once
// The tables below the root, one function per group (and per leaf that takes
// arguments). Each hands back static data, so the root can be built any number of
// times from the same rows.
#include "cli/parser/command.hpp"

#include <span>

namespace brx::cli {

std::span<const parser::Arg> symbols_args();
std::span<const parser::Arg> calendar_args();

std::span<const parser::Command> route_subcommands();
std::span<const parser::Command> problem_subcommands();
std::span<const parser::Command> mine_subcommands();
std::span<const parser::Command> explore_subcommands();
std::span<const parser::Command> factor_subcommands();
std::span<const parser::Command> factor_routes_subcommands();
std::span<const parser::Command> mining_subcommands();
std::span<const parser::Command> strategy_subcommands();
std::span<const parser::Command> experiment_subcommands();
std::span<const parser::Command> promote_subcommands();
std::span<const parser::Command> gift_subcommands();
std::span<const parser::Command> portfolio_subcommands();
std::span<const parser::Command> auth_subcommands();
std::span<const parser::Command> skills_subcommands();

}  // namespace brx::cli
