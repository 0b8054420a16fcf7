#pragma once
// Consistency of a command tree with what the parser assumes of it. The tables are
// data typed in by hand; the unit tests run this over the program's tree so that a
// wrong row is caught when it is added, not when a user meets it.
#include "cli/parser/command.hpp"

#include <string>
#include <vector>

namespace brx::cli::parser {

// One line per problem ("brx strategy list: --page: default '0x1' is refused: ..."); empty when sound.
std::vector<std::string> check_tree(const Command& root);

}  // namespace brx::cli::parser
